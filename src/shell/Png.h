// A small PNG writer for the command-line tool: 8 bits a channel, RGB when every pixel is opaque and RGBA
// otherwise, no interlace, rows filtered by their difference from the row above, deflated with zlib.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace strandel {

// A PNG made row by row, so that a big picture (a contact sheet) is never held whole: the compressed
// rows go out in IDAT chunks of at most 1 MiB as they fill, each piece of the file handed to the sink in
// order. The picture's size and whether it is opaque are known up front; the rows come as RGBA.
class TPngWriter {
public:
    using TSink = std::function<void(std::string_view)>;
    // opaque: the file is RGB and the alpha of the rows is dropped; else RGBA. Throws EConvertError for a
    // picture without pixels; the signature and header go to the sink at once.
    TPngWriter(uint32_t width, uint32_t height, bool opaque, TSink sink);
    ~TPngWriter();
    TPngWriter(const TPngWriter&) = delete;
    TPngWriter& operator=(const TPngWriter&) = delete;

    // count rows of width x 4 bytes each, the next ones from the top.
    void AddRows(const uint8_t* rgba, uint32_t count);
    // After the last row: the rest of the compressed data and the end chunk. Throws EConvertError when
    // rows are missing.
    void Finish();

private:
    struct TState;
    std::unique_ptr<TState> s_;
};

// The PNG file of a width x height image given as rows of RGBA bytes, top to bottom.
std::string EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

} // namespace strandel

// Tries every decoder of the registry on bytes of the fuzzer's choosing: the first byte picks the registry
// entry, the second one of its places (the section itself, under its parent, in an owner's extension), the
// rest is the section's body. The sample is loaded and its section shown with long lists skipped and in
// full, then every section of the sample is shown.
//
// What must hold, and why:
//  - Nothing crashes or reads outside the body (the sanitizers watch that): every decoder reads through
//    the inspector's bounds-checked reader and caps counts by what the body holds.
//  - The section is read by the entry that was picked: the registry's samples put each section where its
//    entry, and no entry listed before it, matches.
//  - A body that ends inside a field shows one row saying so, as the last row, and no rows after it.

#include "App.h"
#include "Decode.h"
#include "Errors.h"
#include "FuzzCommon.h"
#include "ReadStream.h"
#include "Registry.h"
#include "Version.h"

#include <string>
#include <string_view>

using namespace strandel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SharedCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const std::span<const TDecoderEntry> decoders = Decoders();
    const TDecoderEntry& entry = decoders[data[0] % decoders.size()];
    const size_t place = data[1] % DecoderPlaces(entry);
    const TDecoderSample sample = DecoderSample(entry, place, std::span(data + 2, size - 2), StampRW36);

    fuzz::TSilentUi ui;
    TApp app(ui);
    fuzz::PrepareApp(app);
    InstallInspector(app);
    TMemReadStream stream(sample.Bytes.data(), sample.Bytes.size());
    try {
        app.LoadDocument(stream);
    } catch (const ERangeError&) {
        // A body that begins like a section header claiming more than 4 GiB stops the load: nothing to
        // decode.
        return 0;
    } catch (const EStrandelError&) {
        fuzz::Fail(std::string("the sample of ") + entry.Name + " cannot be loaded");
    }
    TSecNode* node = app.Doc.Tree.Item(sample.Index);
    if (!node) fuzz::Fail(std::string("the sample of ") + entry.Name + " has no section at its index");
    // A body that begins like a section header is read as child sections; nothing is decoded then.
    if (!node->Rec.HasData) return 0;
    if (FindDecoder(node) != &entry)
        fuzz::Fail(std::string("the sample of ") + entry.Name + " is read by another entry");

    for (bool skip : { true, false }) {
        app.Options.SkipCoords = skip;
        ShowSection(app, node);
        const TValueList& rows = app.Display.vlData;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows.Key(i) == std::string_view(BodyEndKey) && i + 1 != rows.size())
                fuzz::Fail(std::string(entry.Name) + " shows rows after the end of its body");
    }
    for (TSecNode* n = app.Doc.Tree.GetFirstNode(); n; n = app.Doc.Tree.GetNext(n)) ShowSection(app, n);
    return 0;
}

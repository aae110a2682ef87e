// The folder the batch benchmarks convert: models of about 30 KB with user data frames (three copies of
// the old sample model) and dictionaries of four 64 x 64 DXT1 textures, half and half.
#pragma once

#include "ChunkBuilder.h"
#include "FileUtil.h"
#include "ProcStatus.h"
#include "Samples.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace strandel::bench {

// A process run by the batch benchmarks: its wall time, peak resident memory and exit status.
struct TRun {
    double ms = 0;
    double peakMb = 0;
    int status = 0;
};

// Runs argv as a child with its output discarded.
inline TRun Spawn(const std::vector<std::string>& argv)
{
    std::fflush(stdout);
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        ::execv(a[0], a.data());
        std::_Exit(127);
    }
    int st = 0;
    rusage ru {};
    ::wait4(pid, &st, 0, &ru);
    return { MsSince(t0), double(ru.ru_maxrss) / 1024.0, WIFEXITED(st) ? WEXITSTATUS(st) : -1 };
}

inline Bytes BatchModel()
{
    Bytes one = MakeOldUserDataModel();
    Bytes three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), one.begin(), one.end());
    return three;
}

inline Bytes BatchDictionary()
{
    ChunkBuilder b(StampRW34);
    ByteWriter count;
    count.U16(4).U16(1);
    b.Begin(0x16).Data(0x01, count.Take());
    for (int t = 0; t < 4; ++t) {
        ByteWriter w;
        w.U32(8).U32(0x1106).Fixed("texture" + std::to_string(t), 32).Fixed("", 32).U32(0x8200).U32(0);
        w.U16(64).U16(64).U8(16).U8(1).U8(4).U8(1);
        w.U32(64 * 64 / 2); // one level of DXT1
        Bytes body = w.Take();
        body.resize(body.size() + 64 * 64 / 2, uint8_t(t));
        b.Begin(0x15).Data(0x01, body).Begin(0x03).End().End();
    }
    b.Begin(0x03).End().End();
    return b.Take();
}

inline void GenerateBatchFolder(const std::filesystem::path& dir, int files)
{
    std::filesystem::create_directories(dir);
    const Bytes model = BatchModel(), dict = BatchDictionary();
    for (int i = 0; i < files / 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m%05d.dff", i);
        WriteFileSafely((dir / name).string(), model.data(), model.size());
        std::snprintf(name, sizeof name, "t%05d.txd", i);
        WriteFileSafely((dir / name).string(), dict.data(), dict.size());
    }
}

} // namespace strandel::bench

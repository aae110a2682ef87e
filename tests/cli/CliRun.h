// Running strandel-cli in the tests: in process through RunCli (its outputs in strings), or as the real
// program of the build folder where only a process shows it (its exit status, the C streams, a command
// that must not hang).
#pragma once

#include "CliCommands.h"
#include "FileUtil.h"
#include "ScriptedUi.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace strandel::test {

struct CliResult {
    int status;
    std::string out, err;
};

inline CliResult Cli(const std::vector<std::string>& args)
{
    TStringOutput out, err;
    const int status = RunCli(args, out, err);
    return { status, out.Text, err.Text };
}

inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs strandel-cli of the build folder; redirect goes after the command (">/dev/full"). A run that hangs (a FIFO
// opened and waited on) is stopped after two minutes and fails the test instead of the run.
inline CliResult CliProcess(const std::vector<std::string>& args, const TempDir& tmp, const std::string& redirect = "")
{
    const std::string guard = FileExists("/usr/bin/timeout") ? "/usr/bin/timeout -k 5 120 " : "";
    std::string cmd = guard + ShellQuote(ExecutableFolder() + "strandel-cli");
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    cmd += " 2>" + ShellQuote(tmp / "stderr.txt") + (redirect.empty() ? "" : " " + redirect);
    CliResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const Bytes err = ReadBytes(tmp / "stderr.txt");
    r.err.assign(err.begin(), err.end());
    return r;
}

inline int Lines(const std::string& s)
{
    return int(std::count(s.begin(), s.end(), '\n'));
}

} // namespace strandel::test

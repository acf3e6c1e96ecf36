// Why a test cannot run here, for the tests that need a tool, a privilege
// or a build without AddressSanitizer: each condition with the message its
// tests skip with, naming what is missing and the Debian package that
// brings it. None when the test can run. The configure summary at the end
// of tests/CMakeLists.txt lists the same conditions ahead of a run.
#pragma once

#include "process.h"

#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

// strace, which traces a game's calls and makes them fail.
inline std::optional<std::string> whyNoStrace()
{
    if (findProgram("strace").empty()) {
        return "strace is not installed (Debian package strace)";
    }
    return std::nullopt;
}

// Root and setpriv, which play other users and own files for them.
inline std::optional<std::string> whyNotRootWithSetpriv()
{
    if (geteuid() != 0) {
        return "playing other users needs root, and the tests do not run as root";
    }
    if (findProgram("setpriv").empty()) {
        return "playing other users needs setpriv, which is not installed (Debian package util-linux)";
    }
    return std::nullopt;
}

// setfacl and getfacl, and a directory dir whose file system keeps ACLs:
// tried on a file of its own there, which is removed again.
inline std::optional<std::string> whyNoAcl(const std::filesystem::path &dir)
{
    if (findProgram("setfacl").empty() || findProgram("getfacl").empty()) {
        return "setfacl and getfacl are not installed (Debian package acl)";
    }
    const std::filesystem::path probe = dir / "acl-probe";
    writeFile(probe, "");
    const ProcessResult tried = runProcess(findProgram("setfacl"), {"setfacl", "-m", "u:12345:r", probe.string()}, "",
                                           dir);
    std::filesystem::remove(probe);
    if (tried.status != 0) {
        return dir.string() + " keeps no ACLs: " + tried.err;
    }
    return std::nullopt;
}

// prlimit, which runs a game under a file size limit.
inline std::optional<std::string> whyNoPrlimit()
{
    if (findProgram("prlimit").empty()) {
        return "prlimit is not installed (Debian package util-linux)";
    }
    return std::nullopt;
}

// tmux, a real terminal to read a game's screen back from.
inline std::optional<std::string> whyNoTmux()
{
    if (findProgram("tmux").empty()) {
        return "tmux is not installed (Debian package tmux)";
    }
    return std::nullopt;
}

// localedef and the de_DE definition, to make a German locale.
inline std::optional<std::string> whyNoGermanLocale()
{
    if (findProgram("localedef").empty() || !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
        return "no German locale to make: localedef or its de_DE definition is missing (Debian package locales)";
    }
    return std::nullopt;
}

// A read-only bind mount in a mount namespace of the game's own, made by
// unshare: root writes through any permission bits. Tried once in a
// directory of its own.
inline std::optional<std::string> whyNoReadOnlyMount()
{
    const std::string unshare = findProgram("unshare");
    if (unshare.empty()) {
        return "unshare is not installed (Debian package util-linux)";
    }
    TempDir probe;
    const ProcessResult tried = runProcess(
        unshare, {unshare, "-m", "sh", "-c", "mount --bind . . && mount -o remount,ro,bind . ."}, "", probe.path());
    if (tried.status != 0) {
        return "cannot make a read-only bind mount here (it needs root): " + tried.err;
    }
    return std::nullopt;
}

// A data limit on the game, under which AddressSanitizer cannot start.
inline std::optional<std::string> whyNoDataLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer's shadow memory does not fit under a data limit";
#else
    return std::nullopt;
#endif
}

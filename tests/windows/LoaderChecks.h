#pragma once

// What the Windows loaders share: checks that count their failures, Wine's view of Unix
// paths, files, and the manifest that both modules carry.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace loader
{
// A case may check on a thread of its own, as a host's second thread.
inline std::atomic<int> failedChecks{0};

inline void fail(const std::string& what)
{
    std::printf("FAILED %s\n", what.c_str());
    ++failedChecks;
}

template <typename Actual, typename Expected>
bool expectEqual(const Actual& actual, const Expected& expected, const std::string& what)
{
    if (actual == expected)
        return true;

    std::ostringstream out;
    out << what << ": got " << actual << ", expected " << expected;
    fail(out.str());
    return false;
}

inline bool expectTrue(bool condition, const std::string& what)
{
    return expectEqual(condition, true, what);
}

// Wine maps drive Z: to the root of the Unix file system; a Windows path stays as it is.
inline std::wstring toWindowsPath(const std::string& path)
{
    std::wstring result = path.rfind('/', 0) == 0 ? L"Z:" : L"";
    for (char c : path)
        result += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return result;
}

inline std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(toWindowsPath(path).c_str(), std::ios::binary);
    expectTrue(in.good(), "reading " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(toWindowsPath(path).c_str(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    expectTrue(out.good(), "writing " + path);
}

// The manifest, where Windows looks for a DLL's own: resource 2 of type RT_MANIFEST.
inline void checkManifest(const std::wstring& modulePath)
{
    HMODULE image = LoadLibraryExW(modulePath.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!expectTrue(image != nullptr, "the module loads as a resource image"))
        return;
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    if (expectTrue(resource != nullptr, "a manifest resource (RT_MANIFEST, 2)"))
    {
        const auto* text = static_cast<const char*>(LockResource(LoadResource(image, resource)));
        const std::string manifest(text, SizeofResource(image, resource));
        expectTrue(manifest.find("<requestedExecutionLevel level=\"asInvoker\"") != std::string::npos,
                   "the manifest requests asInvoker");
        expectTrue(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"") !=
                       std::string::npos,
                   "the manifest requests Common Controls 6.0");
    }
    FreeLibrary(image);
}

// What a loader can check: cases on the module's file, cases on one plug-in instance, and
// cases on the module's file that write or read a file of their own (a state saved for the
// other platform's module or restored from one, a picture of the editor).
template <typename Instance>
struct Cases
{
    std::map<std::string, std::function<void(const std::string& module)>> onModule;
    std::map<std::string, std::function<void(Instance&)>> onInstance;
    std::function<void(const std::string& module, const std::function<void(Instance&)>&)> withInstance;
    std::map<std::string, std::function<void(const std::string& module, const std::string& file)>> withFile;
};

// A loader's command line, <module> <case> [file]: runs the case, writes a line for the log,
// and returns the exit code.
template <typename Instance>
int run(int argc, char** argv, const Cases<Instance>& cases)
{
    const std::string module = argc > 1 ? argv[1] : "";
    const std::string name = argc > 2 ? argv[2] : "";
    const std::string file = argc > 3 ? argv[3] : "";

    if (cases.withFile.count(name) != 0 && !module.empty() && !file.empty())
        cases.withFile.at(name)(module, file);
    else if (cases.onModule.count(name) != 0 && !module.empty())
        cases.onModule.at(name)(module);
    else if (cases.onInstance.count(name) != 0 && !module.empty())
        cases.withInstance(module, cases.onInstance.at(name));
    else
    {
        std::printf("usage: %s <module> <case> [file]\n", argv[0]);
        return 2;
    }

    std::printf("%s: %s\n", name.c_str(), failedChecks == 0 ? "passed" : "FAILED");
    return failedChecks == 0 ? 0 : 1;
}
} // namespace loader

// The layer order of the top CMakeLists.txt (SKY_LAYERS, handed over by the build): no file of
// a folder includes a header of a later folder, of resources/ or of the tests, and companion/
// uses only its own folders. First on scratch trees, then on the source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace fs = std::filesystem;

namespace {

// Cuts a comma-separated list and drops empty pieces, so "util,,snmp" gives two items. An unset
// environment variable arrives as null and gives an empty list, which the callers have to check
// for.
std::vector<std::string> Split(const char* text)
{
    std::vector<std::string> out;
    std::stringstream in(text ? text : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

// Works on paths relative to the root, with forward slashes. A file and each header it includes
// are both reduced to a listed folder, and the two folders are then compared by their place in the
// layer list.
class LayerCheck {
public:
    LayerCheck(fs::path root, std::vector<std::string> layers, std::vector<std::string> companionUses)
        : m_root(std::move(root)), m_layers(std::move(layers)), m_companionUses(std::move(companionUses))
    {
    }

    // "file:line: text" for every include of a folder the file's folder must not use.
    std::vector<std::string> Violations() const
    {
        std::vector<std::string> out;
        std::vector<std::string> folders = m_layers;
        folders.push_back("companion");
        for (const std::string& folder : folders) {
            fs::path dir = m_root / folder;
            if (!fs::is_directory(dir))
                continue;
            for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
                std::string ext = e.path().extension().string();
                if (!e.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".c" && ext != ".rc"))
                    continue;
                std::string file = fs::relative(e.path(), m_root).generic_string();
                // A listed folder may lie inside another listed one, so the outer walk also meets
                // the inner one's files. The test leaves each file to the pass of its own, longest
                // folder, which keeps a violation from being reported twice.
                if (FolderOf(file) == folder)
                    CheckFile(e.path(), file, &out);
            }
        }
        return out;
    }

private:
    // The longest listed folder (or companion, resources, tests, bench) that holds path.
    std::string FolderOf(const std::string& path) const
    {
        std::string best;
        std::vector<std::string> all = m_layers;
        for (const char* other : {"companion", "resources", "tests", "bench"})
            all.push_back(other);
        // The added slash keeps "utility/a.h" from counting as part of "util". With both "app" and
        // "app/common" listed, "app/common/w.h" belongs to the longer one. A path in no listed
        // folder gives an empty string, which Allowed lets pass.
        for (const std::string& f : all)
            if (path.compare(0, f.size() + 1, f + "/") == 0 && f.size() > best.size())
                best = f;
        return best;
    }

    // Position in the layer order; resources, tests and bench come after every layer.
    int Rank(const std::string& folder) const
    {
        // With util, snmp, source as layers, util is 0 and source is 2, while resources gets 3 and
        // so is higher than every layer.
        for (size_t i = 0; i < m_layers.size(); ++i)
            if (m_layers[i] == folder)
                return static_cast<int>(i);
        return static_cast<int>(m_layers.size());
    }

    // Headers outside the listed folders, the file's own folder and companion are open to
    // everyone. The companion case has to come before the rank comparison: companion is no layer
    // and would rank above them all, which would let it include any layer.
    bool Allowed(const std::string& from, const std::string& to) const
    {
        if (to.empty() || to == from || to == "companion")
            return true;
        if (from == "companion") {
            for (const std::string& f : m_companionUses)
                if (f == to)
                    return true;
            return false;
        }
        return Rank(to) < Rank(from);
    }

    void CheckFile(const fs::path& path, const std::string& file, std::vector<std::string>* out) const
    {
        // Anchored at the line start, so an include behind "//" is not matched; blanks around the
        // "#" are. Includes in angle brackets are ignored.
        static const std::regex include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
        std::string from = FolderOf(file);
        std::ifstream in(path);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            // beside the file first, as the compiler looks, then from the source root
            fs::path beside = path.parent_path() / m[1].str();
            // Normalizing comes before the folder lookup, since "support/../source/x.h" would
            // otherwise not be seen as part of source. A header found beside the file becomes a
            // path from the root, such as "util/beside.h" for "beside.h". One that does not exist
            // is judged by its text alone.
            std::string target = fs::exists(beside) ? fs::relative(beside, m_root).lexically_normal().generic_string()
                                                    : fs::path(m[1].str()).lexically_normal().generic_string();
            if (!Allowed(from, FolderOf(target)))
                out->push_back(file + ":" + std::to_string(number) + ": " + line);
        }
    }

    // Base of the relative paths that are compared and reported.
    fs::path m_root;
    // Lowest layer first; the index is the rank.
    std::vector<std::string> m_layers;
    // The layers companion may include; their order does not matter.
    std::vector<std::string> m_companionUses;
};

// Makes the parent folders first, as ofstream creates none. The temporary stream closes at the end
// of the statement, so the text is on disk before a check reads it.
void Write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

TEST(Layers, ScratchIncludesOfHigherFoldersFail)
{
    struct Case {
        const char* file;
        const char* text;
        bool allowed;
    };
    // Some included headers, such as snmp/ber.h, are never created; the check must place them by
    // name. A forbidden case holds exactly one bad include, because the loop below expects a
    // single violation.
    const Case cases[] = {
        {"util/a.cpp", "#include \"util/b.h\"\n#include <windows.h>\n", true},
        {"source/x.cpp", "#include \"util/b.h\"\n#include \"snmp/ber.h\"\n", true},
        {"app/common/w.cpp", "#include \"source/x.h\"\n", true},
        {"util/c.cpp", "#include \"beside.h\"\n", true},
        {"util/scratch.cpp", "#include \"util/b.h\"\n  #  include \"source/x.h\"\n", false},
        {"util/commented.cpp", "// #include \"source/x.h\"\n", true},
        {"snmp/win/s.cpp", "#include \"source/x.h\"\n", false},
        {"source/r.cpp", "#include \"resources/umisc_res.h\"\n", false},
        {"util/t.cpp", "#include \"support/../source/x.h\"\n", false},
        {"source/res.rc", "#include \"app/common/w_res.h\"\n", false},
        {"app/common/z.cpp", "#include \"app/zm/ZmZm.h\"\n", false},
        {"app/zm/z.cpp", "#include \"app/common/w.h\"\n", true},
        {"companion/k.cpp", "#include \"util/b.h\"\n", true},
        {"companion/j.cpp", "#include \"snmp/ber.h\"\n", false},
    };
    const std::vector<std::string> layers = {"util", "snmp", "source", "app/common", "app/zm"};
    for (const Case& c : cases) {
        // A fresh tree for each case, so that no file of an earlier case adds violations.
        skytest::TempDir dir;
        fs::path root(dir.path());
        Write(root / "util/b.h", "");
        Write(root / "util/beside.h", "");
        Write(root / "source/x.h", "");
        Write(root / c.file, c.text);
        std::vector<std::string> found = LayerCheck(root, layers, {"util"}).Violations();
        if (c.allowed) {
            EXPECT_TRUE(found.empty()) << c.file << ": " << (found.empty() ? "" : found[0]);
        } else {
            // Stops the test here when the count is wrong, as the next line reads found[0].
            ASSERT_EQ(1u, found.size()) << c.file;
            EXPECT_EQ(0u, found[0].find(c.file)) << found[0];
        }
    }
}

TEST(Layers, SourceTreeKeepsTheOrder)
{
    std::vector<std::string> layers = Split(std::getenv("SKY_LAYERS"));
    // With an empty list only companion would be walked and the test could pass without checking a
    // single layer.
    ASSERT_GE(layers.size(), 3u) << "SKY_LAYERS is not set by the build";
    EXPECT_EQ("util", layers.front());
    const char* root = std::getenv("SKY_SOURCE_DIR");
    ASSERT_TRUE(root);
    std::vector<std::string> found = LayerCheck(root, layers, Split(std::getenv("SKY_COMPANION_USES"))).Violations();
    std::string all;
    for (const std::string& v : found)
        all += v + "\n";
    EXPECT_TRUE(found.empty()) << all;
}

}  // namespace

// Links are passed over by every program, natively and under wine, where the search shows a
// Linux link to a file as a plain file and opens it as the file it leads to: a link is not
// listed, not counted and left as it is, and what it leads to, in the folder or outside it,
// stays as it was. Both builds leave the same tree. On Windows a symbolic link, a junction or a
// mount point is a reparse point whose tag is a name surrogate; test builds show an entry as
// such a reparse point, and as others that are files all the same.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "tools.h"
#include "tests/case_names.h"
#include "tests/program_texts.h"

namespace eolkit::test {
namespace {

const Tool all_tools[] = {Tool::eolplus, Tool::eolminus, Tool::dropcase};

struct LinkCase {
    const char* description;
    const char* link;   // in the run's folder "work"
    const char* target; // as the link holds it
};

const LinkCase link_cases[] = {
    {"ToAFileInTheFolder", "Link.TXT", "Real.TXT"},
    {"ToAFileOutside", "Out.TXT", "../outside/Victim.TXT"},
    {"ToAFileOutsideUnderItsOwnName", "Victim.TXT", "../outside/Victim.TXT"},
    {"ToAFileOutsideThroughTheFolder", "Back.TXT", "../work/../outside/Victim.TXT"},
    {"Dangling", "Dangling.TXT", "../outside/Missing.TXT"},
    {"ToAFolderOutside", "Folder.TXT", "../outside"},
};

class LinkTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Tool, LinkCase>> {
protected:
    std::string work() const { return path("work"); }
};

TEST_P(LinkTest, IsPassedOverAndWhatItLeadsToStays)
{
    const auto& [tool, c] = GetParam();
    std::filesystem::create_directories(work());
    std::filesystem::create_directories(path("outside"));
    write("outside/Victim.TXT", "outside the folder\nsecond line\r\n");
    // The plain files differ in their bytes, so that one converted through another's name shows.
    const std::map<std::string, std::string> plain = {{"Plain.TXT", "plain\nfile\r\n"},
                                                      {"Real.TXT", "real file\r\nits end\n"}};
    for (const auto& [name, bytes] : plain)
        write("work/" + name, bytes);
    ASSERT_EQ(symlink(c.target, path(std::string("work/") + c.link).c_str()), 0);

    std::map<std::string, std::string> expected = tree_of(dir);
    std::string out;
    for (const std::string& name : names_in_directory_order("work")) {
        auto file = plain.find(name);
        if (file == plain.end())
            continue;
        out += handled_line(tool, name, file->second.size());
        expected.erase("work/" + name);
        expected["work/" + final_name(tool, name)] = converted_bytes(tool, file->second);
    }
    out += summary(static_cast<int>(plain.size()));

    // Named alone, the link is not found.
    RunResult alone = run_program(work(), tool_name(tool), {c.link});
    EXPECT_EQ(alone.out, crlf(not_found(texts_of(tool), c.link) + summary(0)));
    EXPECT_EQ(alone.err, "");
    EXPECT_EQ(alone.status, 0);

    RunResult all = run_program(work(), tool_name(tool), {"*.TXT"});
    EXPECT_EQ(all.out, crlf(out));
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(tree_of(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(link_cases)),
                         case_name);

// --- Reparse points, as Windows shows them (test builds) ----------------------------------------

struct ReparseCase {
    const char* description;
    unsigned long tag;
    bool link; // a name surrogate: the entry stands for another one
};

const ReparseCase reparse_cases[] = {
    {"SymbolicLink", 0xA000000C, true},
    {"MountPointOrJunction", 0xA0000003, true},
    {"LinuxSymbolicLinkOfWsl", 0xA000001D, true},
    {"CloudPlaceholder", 0x9000001A, false},
    {"DeduplicatedFile", 0x80000013, false},
    {"WindowsImageFile", 0x80000017, false},
};

class ReparsePointTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Tool, ReparseCase>> {
protected:
    void SetUp() override
    {
        if (!running_under_runner())
            GTEST_SKIP() << "the search that shows reparse points is of the Windows test builds";
        ProgramTest::SetUp();
    }
    void TearDown() override { unsetenv("EOLKIT_REPARSE"); }
};

TEST_P(ReparsePointTest, NameSurrogateIsPassedOverOtherTagsAreFiles)
{
    const auto& [tool, c] = GetParam();
    const std::string marked_bytes = "marked\nfile\r\n";
    const std::string plain_bytes = "plain\r\nfile\n";
    write("Marked.TXT", marked_bytes);
    write("Plain.TXT", plain_bytes);
    setenv("EOLKIT_REPARSE", ("Marked.TXT " + std::to_string(c.tag)).c_str(), 1);

    std::vector<std::string> order = names_in_directory_order();
    RunResult result = run_program(dir, std::string(tool_name(tool)) + "_seams", {"*.TXT"});

    std::map<std::string, std::string> expected = {{final_name(tool, "Plain.TXT"), converted_bytes(tool, plain_bytes)}};
    std::string out;
    for (const std::string& name : order) {
        if (name != "Marked.TXT" || !c.link)
            out += handled_line(tool, name, name == "Marked.TXT" ? marked_bytes.size() : plain_bytes.size());
    }
    out += summary(c.link ? 1 : 2);
    expected[c.link ? "Marked.TXT" : final_name(tool, "Marked.TXT")] =
        c.link ? marked_bytes : converted_bytes(tool, marked_bytes);
    EXPECT_EQ(result.out, crlf(out));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(tree_of(dir), expected);
}

INSTANTIATE_TEST_SUITE_P(Tags, ReparsePointTest,
                         ::testing::Combine(::testing::ValuesIn(all_tools), ::testing::ValuesIn(reparse_cases)),
                         case_name);

} // namespace
} // namespace eolkit::test

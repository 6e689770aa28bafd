// Whole runs of the built program over the fixtures in tests/assembler/golden: every
// fixture's console transcript, standard error (the file "stderr", expected only where
// it is not empty), exit status and output files, compared byte for byte.
// VORN_UPDATE_GOLDEN=1 rewrites the expected files from the actual ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn {

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// not as an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The timing figure depends on the machine; its form is kept.
std::string mask_timing(const std::string& console) {
    // Exactly one digit after the point is required: "12.3 seconds" is masked, while a figure in
    // another form stays and fails the comparison.
    static const std::regex timing("assembled in [0-9]+\\.[0-9] seconds");
    return std::regex_replace(console, timing, "assembled in #.# seconds");
}

std::string first_difference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    // If one text is the beginning of the other, the loop stops at the shorter length: "abc"
    // against "abcd" differ at byte 3.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    return "first difference at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) + ")";
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedOutput) {
    const fs::path fixture = fs::path(VORN_GOLDEN) / GetParam();
    const fs::path work = fs::temp_directory_path() /
                          ("vorn_golden_" + GetParam() + "_" + std::to_string(::getpid()));
    // Leftovers in a directory of the same name would be collected below as output of this run.
    fs::remove_all(work);
    fs::create_directories(work);
    std::set<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(fixture)) {
        std::string name = entry.path().filename().string();
        // "command" holds the arguments and is no input; the directory "expected" drops out
        // because it is not a regular file.
        if (!entry.is_regular_file() || name == "command") continue;
        fs::copy_file(entry.path(), work / name);
        inputs.insert(name);
    }
    std::string arguments = read_file(fixture / "command");
    // A newline left at the end would finish the shell command before the redirections appended to
    // it.
    while (!arguments.empty() && (arguments.back() == '\n' || arguments.back() == ' '))
        arguments.pop_back();
    std::string command = "cd '" + work.string() + "' && '" + VORN_PATH + "' " + arguments +
                          " > console.out 2> stderr.out";
    int status = std::system(command.c_str());
    // The exit status can be read only from a process that ended by itself, not from one killed by
    // a signal.
    ASSERT_TRUE(WIFEXITED(status));
    std::string exit_status = std::to_string(WEXITSTATUS(status)) + "\n";

    std::map<std::string, std::string> actual;
    actual["console.txt"] = mask_timing(read_file(work / "console.out"));
    actual["status"] = exit_status;
    std::string standard_error = read_file(work / "stderr.out");
    if (!standard_error.empty()) actual["stderr"] = standard_error;
    for (const auto& entry : fs::directory_iterator(work)) {
        std::string name = entry.path().filename().string();
        // After the inputs and the two captures are skipped, the files the program wrote remain.
        if (inputs.count(name) || name == "console.out" || name == "stderr.out") continue;
        actual[name] = read_file(entry.path());
    }

    const fs::path expected_dir = fixture / "expected";
    if (std::getenv("VORN_UPDATE_GOLDEN")) {
        // Clearing the directory first drops expected files that the program no longer writes. The
        // comparison below then runs against the new files.
        fs::remove_all(expected_dir);
        fs::create_directories(expected_dir);
        for (const auto& [name, bytes] : actual)
            write_file(expected_dir / name, bytes);
    }
    std::set<std::string> expected_names;
    for (const auto& entry : fs::directory_iterator(expected_dir))
        expected_names.insert(entry.path().filename().string());
    std::set<std::string> actual_names;
    for (const auto& [name, bytes] : actual)
        actual_names.insert(name);
    // A failure here does not end the test, so the contents of the files both sides have are still
    // compared.
    EXPECT_EQ(actual_names, expected_names) << "the files written differ";
    for (const std::string& name : expected_names) {
        // The set comparison has already reported a missing file, and indexing the map would add
        // an empty entry for it.
        if (!actual.count(name)) continue;
        std::string expected = read_file(expected_dir / name);
        // Text files are compared so that a failure prints both sides; for the others only the
        // position of the first difference is printed, not the raw bytes.
        if (name == "console.txt" || name == "status" || name == "stderr" ||
            name.ends_with(".lst") || name.ends_with(".sym")) {
            EXPECT_EQ(actual[name], expected) << name;
        } else {
            EXPECT_TRUE(actual[name] == expected)
                << name << ": " << first_difference(expected, actual[name]);
        }
    }
    fs::remove_all(work);
}

std::vector<std::string> fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(VORN_GOLDEN))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting keeps the order of the tests stable.
    std::sort(names.begin(), names.end());
    return names;
}

// The directory name becomes the test name, so a fixture may use only letters, digits and
// underscores in its name.
INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(fixtures()),
                         [](const auto& info) { return info.param; });

} // namespace

} // namespace vorn

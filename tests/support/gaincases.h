// The cases of the -g rule, tests/gain_cases.tsv, which the playground's
// tests read too.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

struct gaincase {
    std::string text;
    bool accepted = false;
    std::string value;   // accepted: the exact value of the float it gives
    std::string reason;  // refused: the reason its message gives
};

// The table's text column with its escapes (\t, \n, \\) undone.
inline std::string unescapedgain(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char c = field[++i];
        text += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    }
    return text;
}

inline std::vector<gaincase> gaincases() {
    std::ifstream file(std::string(WAVELARK_SOURCE_DIR) + "/tests/gain_cases.tsv");
    if (!file) throw std::runtime_error("tests/gain_cases.tsv cannot be read");
    std::vector<gaincase> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            throw std::runtime_error("tests/gain_cases.tsv: a line without three columns: " + line);
        gaincase c;
        c.text = unescapedgain(line.substr(0, first));
        const std::string verdict = line.substr(first + 1, second - first - 1);
        if (verdict != "yes" && verdict != "no")
            throw std::runtime_error("tests/gain_cases.tsv: neither yes nor no: " + line);
        c.accepted = verdict == "yes";
        (c.accepted ? c.value : c.reason) = line.substr(second + 1);
        cases.push_back(c);
    }
    return cases;
}

}  // namespace testing_support

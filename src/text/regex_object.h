#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv {

// A regular expression run over GBK text in its Unicode form: "." matches everything but a line
// feed, "\w" is ASCII, letters compare without case unless asked. One object per fetch; a second
// run replaces the first.
class RegexObject {
public:
    RegexObject();
    ~RegexObject();
    RegexObject(const RegexObject&) = delete;
    RegexObject& operator=(const RegexObject&) = delete;

    // True with an empty collection when nothing matches; false when the pattern is rejected.
    bool execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiLine = true, bool global = true);

    // Text of sub-match `subMatch` of match `match` (both from 1) of the last run, as GBK; empty
    // for any index out of range or a sub-match that took no part.
    std::string subMatchText(int match, int subMatch) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace qv

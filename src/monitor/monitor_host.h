#pragma once

#include <string>

namespace qv {

// What the monitor worker reads from and writes to the window, other than the task table. The app
// implements it thread-safely; every call is one whole step. Texts are GBK. The worker calls
// setStatusBarText while it holds its run gate, so an implementation must return without waiting
// for the UI thread and must not call back into RunControl.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;
    virtual std::string intervalText() const = 0;  // 编辑框_sleep
    virtual bool soundEnabled() const = 0;         // 选择框_声音
    virtual bool saveEnabled() const = 0;          // 选择框_保存
    // Part 0 is the elapsed time, part 1 the time of the last pass.
    virtual void setStatusBarText(int part, const std::string& text) = 0;
};

}  // namespace qv

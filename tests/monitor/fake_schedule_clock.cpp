#include "fake_schedule_clock.h"

namespace qv::test {

namespace {

using namespace std::chrono;

}  // namespace

FakeScheduleClock::FakeScheduleClock(CivilTime localStart)
    : m_wallStart(sys_days{year{localStart.year} / localStart.month / localStart.day} +
                  hours{localStart.hour} + minutes{localStart.minute} + seconds{localStart.second}) {}

MonoTime FakeScheduleClock::monoNow() const {
    std::lock_guard lock(m_mutex);
    return MonoTime{} + m_elapsed;
}

WallTime FakeScheduleClock::wallNow() const {
    std::lock_guard lock(m_mutex);
    return m_wallStart + duration_cast<WallTime::duration>(m_elapsed);
}

CivilTime FakeScheduleClock::localTime(WallTime at) const {
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(at - day)};
    return CivilTime{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()),
                     static_cast<int>(clock.seconds().count())};
}

void FakeScheduleClock::waitUntil(MonoTime deadline) {
    std::unique_lock lock(m_mutex);
    ++m_sleepers;
    m_deadline = deadline;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_wakePending || MonoTime{} + m_elapsed >= deadline; });
    m_wakePending = false;
    --m_sleepers;
    m_deadline = MonoTime::max();
    m_changed.notify_all();
}

void FakeScheduleClock::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_wakePending = true;
    }
    m_changed.notify_all();
}

void FakeScheduleClock::advance(nanoseconds span) {
    {
        std::lock_guard lock(m_mutex);
        m_elapsed += span;
    }
    m_changed.notify_all();
}

bool FakeScheduleClock::asleep() const {
    std::lock_guard lock(m_mutex);
    return m_sleepers > 0 && !m_wakePending && MonoTime{} + m_elapsed < m_deadline;
}

MonoTime FakeScheduleClock::sleepingUntil() const {
    std::lock_guard lock(m_mutex);
    return m_deadline;
}

}  // namespace qv::test

#pragma once

namespace qv::test {

// A port on 127.0.0.1 that nothing listens on: one the system just gave out and took back.
int closedPort();

}  // namespace qv::test

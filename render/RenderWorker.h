// SPDX-License-Identifier: GPL-3.0-or-later
// The page rendering worker process: renders with poppler what the renderer
// asks for over its socket, until the socket closes.
#pragma once

#include <cstdint>

namespace markwell::render {

// Bounds the process's address space to what it uses now plus
// `memoryBudget` bytes (0: no bound), then serves requests on `socket`.
// Returns the process exit code.
int runRenderWorker(int socket, std::int64_t memoryBudget);

} // namespace markwell::render

// wavelark --lsp: a language server on standard input and output. It checks
// the tune folder of every channel file and channels.txt an editor opens, as
// the user types, with the same findings as --check, and answers what stands
// under the cursor.
#pragma once

namespace lsp {

// Serves one client, reading messages from `in` and writing to `out`, until
// it sends exit or goes away. Returns the exit status: 0 after shutdown and
// exit, 1 when the client went away or broke the framing of its messages
// (with a line on standard error saying which).
int serve(int in, int out);

}  // namespace lsp

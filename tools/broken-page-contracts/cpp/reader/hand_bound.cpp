// A page call bound by hand, past the contract.
#include "shell/shell.h"
void bindExtra(ombrel::shell::Shell& shell, ombrel::shell::Method method) { shell.bind("Reader.Extra", method); }

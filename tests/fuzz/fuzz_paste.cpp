// libFuzzer target for pasted text read as an outline (and the OPML form of its titles): the
// parser's promises hold for every input (see fuzz::pasteOnce). Built by scripts/fuzz (clang only).

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    twiglore::fuzz::pasteOnce(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

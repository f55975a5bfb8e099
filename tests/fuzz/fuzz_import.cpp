// libFuzzer target for the import of one file format (TWIGLORE_FUZZ_FORMAT: ".tree" documents,
// OPML or Markdown): every input must end in an import or a clear error, never a crash, a hang or a partial
// write, and an imported tree must export again. Built by scripts/fuzz (clang only).

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <QCoroTask>

#include "import_check.h"

using namespace twiglore;

namespace {

QTemporaryDir *folder = nullptr;
DatabaseHelper *helper = nullptr;

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // The backups made before each replacing import log a line each; the fuzzer's own output is
    // what counts here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    folder = new QTemporaryDir();
    helper = new DatabaseHelper(QDir(folder->path()).filePath(QStringLiteral("twiglore.db")));
    // Durability is not what is fuzzed; without syncs the runs are many times faster.
    helper->connection().exec(QStringLiteral("PRAGMA synchronous = OFF"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const fuzz::Outcome outcome = run(fuzz::importOnce(helper, input, TransferFormat::TWIGLORE_FUZZ_FORMAT));
    // Keep the store small so that every run costs about the same.
    if (outcome == fuzz::Outcome::Imported)
        helper->connection().exec(QStringLiteral("DELETE FROM nodes"));
    return 0;
}

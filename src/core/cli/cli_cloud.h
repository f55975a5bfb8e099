#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "cli.h"
#include "store/node_repository.h"
#include "sync/sync_bootstrap.h"

namespace twiglore::cli {

/// What `signup` and `sync` share: the account from the environment (never from the command
/// line, where other users of the machine could read it) and the sync set of the data folder.
struct CloudCommandSetup
{
    QString email;
    QString password;
    NodeRepository repository;
    /// Owns the sync set for the command's run (and goes before the repository it uses).
    QObject scope;
    std::optional<SyncBootstrap> sync;

    CloudCommandSetup();
    /// Reads TWIGLORE_EMAIL (trimmed) and TWIGLORE_PASSWORD (as set).
    void readAccount();
    /// Brings up the sync set; prints why not and yields false when no backend is configured.
    QCoro::Task<bool> bringUp(Context &ctx);
};

} // namespace twiglore::cli

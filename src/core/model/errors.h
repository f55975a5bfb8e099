#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace twiglore {

/// Base of every failure the program raises itself. `what()` is the user-facing message,
/// which screens append to their fixed prefixes ("Move failed: " and so on).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

/// A value of the wrong kind (a text where an integer belongs, and so on).
class TypeError : public Error
{
    using Error::Error;
};
/// A caller passed something the operation cannot work with.
class ArgumentError : public Error
{
    using Error::Error;
};
/// The operation is not possible in the current state.
class StateError : public Error
{
    using Error::Error;
};
/// A document or text that does not have the expected shape.
class FormatError : public Error
{
    using Error::Error;
};
/// SQLite reported a failure.
class DatabaseError : public Error
{
    using Error::Error;
};
/// Work that waited on another program was stopped before it was answered: its owner went away,
/// or the account it ran for signed out. Nothing of the answer is used.
class StoppedError : public Error
{
    using Error::Error;
};
/// The user cancelled long work before it wrote anything; nothing is left of it.
class CancelledError : public Error
{
public:
    CancelledError() : Error(QStringLiteral("Cancelled.")) {}
};

/// The message of any exception, for snack bars and log lines.
QString errorText(const std::exception &e);

} // namespace twiglore

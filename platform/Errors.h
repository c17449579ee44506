// Exceptions raised by platform operations, and the texts of the I/O failures.
// Handlers let them reach the application's guard, which shows the error report.
#pragma once
#include <stdexcept>
#include <string>

namespace Platform {

// Base of every failure the error report can show; Message is the text without the final ".".
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The text of an I/O failure by its system error code.
std::string IoErrorText(int code);

class EInOutError : public Exception {
public:
    explicit EInOutError(int code) : Exception(IoErrorText(code)), ErrorCode(code) {}
    // A failure with a code whose general text would say less than message.
    EInOutError(int code, const std::string& message) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

class EFOpenError : public Exception { using Exception::Exception; };
class EInvalidGraphic : public Exception { using Exception::Exception; };
class EPrinter : public Exception { using Exception::Exception; };

// I/O failure codes of the platform.
enum : int {
    IoFileNotFound = 2,
    IoPathNotFound = 3,
    IoTooManyOpenFiles = 4,
    IoAccessDenied = 5,
    IoInvalidData = 13,
    IoReadBeyondEnd = 100,
    IoDiskFull = 101,
    IoInvalidNumericInput = 106,
    // A system failure that none of the codes above describes is IoSystemError
    // + errno, shown by the system's own text ("Input/output error"), so that
    // it can never pass for one of them.
    IoSystemError = 1000,
};

// Maps an errno value to an I/O failure code: ENOENT 2 (3 when the directory
// the path names is missing too), ENAMETOOLONG and ENOTDIR 3, EMFILE and ENFILE 4,
// EACCES, EPERM, EROFS, EISDIR and ETXTBSY 5, ENOSPC, EFBIG and EDQUOT 101;
// any other errno IoSystemError + errno.
int IoCodeFromErrno(int err, const std::string& path);

[[noreturn]] void RaiseIoError(int code);
[[noreturn]] void RaiseIoErrno(int err, const std::string& path);

} // namespace Platform

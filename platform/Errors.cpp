/*
 * Turns system failures into exceptions that carry a numeric code and a readable text. An errno is
 * first mapped to a code, with a look at the file system when a name was not found; the
 * exception's constructor then fetches the text for that code.
 */
#include "Errors.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace Platform {

std::string IoErrorText(int code)
{
    switch (code) {
    case IoFileNotFound: return "File not found";
    case IoPathNotFound: return "Invalid filename";
    case IoTooManyOpenFiles: return "Too many open files";
    case IoAccessDenied: return "File access denied";
    case IoReadBeyondEnd: return "Read beyond end of file";
    case IoDiskFull: return "Disk full";
    case IoInvalidNumericInput: return "Invalid numeric input";
    // A code without a case, such as IoInvalidData, ends as "I/O error 13"; 1005 gives the
    // system's text for errno 5.
    default:
        // The system's own description, in English whatever the locale.
        if (code > IoSystemError)
            if (const char* text = strerrordesc_np(code - IoSystemError)) return text;
        return "I/O error " + std::to_string(code);
    }
}

static bool ParentDirectoryExists(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return true; // relative to the working directory
    // For "/name" the part before the slash is empty, so the root is named explicitly.
    const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int IoCodeFromErrno(int err, const std::string& path)
{
    switch (err) {
    // ENOENT alone does not tell whether the file or its folder is missing, so the folder is
    // looked up now, after the failure.
    case ENOENT: return ParentDirectoryExists(path) ? IoFileNotFound : IoPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return IoPathNotFound;
    case EMFILE:
    case ENFILE: return IoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return IoAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoDiskFull;
    default: return IoSystemError + err;
    }
}

void RaiseIoError(int code) { throw EInOutError(code); }

// Takes errno by value, so the folder lookup during the mapping cannot disturb it.
void RaiseIoErrno(int err, const std::string& path) { throw EInOutError(IoCodeFromErrno(err, path)); }

} // namespace Platform

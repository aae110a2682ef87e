// Errors of the document logic. Every error the program reports derives from EStrandelError; the editor
// catches them in one place and shows the text in a message box, the command-line tool prints it.
#pragma once

#include <stdexcept>
#include <string>

namespace strandel {

class EStrandelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened for reading.
class EFOpenError : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

// A file that cannot be created or written.
class EFCreateError : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

// A text that is not a number where one is expected.
class EConvertError : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

// A value outside the range a field or a file format allows.
class ERangeError : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

// Not enough memory for a file or a buffer.
class EOutOfMemory : public EStrandelError {
public:
    using EStrandelError::EStrandelError;
};

// "Cannot open file "x". No such file or directory" -- the error text of the C library for errno.
std::string SysErrorText(int err);

} // namespace strandel

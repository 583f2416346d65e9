// The AVI reader's exception family. Each carries one formatted message; the
// AVI source catches them all where it creates the reader.
#pragma once
#include <string>

namespace morvane {

class MyError {
public:
    MyError() = default;
    explicit MyError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual ~MyError() = default;
    const char* gets() const { return message_.c_str(); }

protected:
    void setMessage(std::string text) { message_ = std::move(text); }

private:
    std::string message_;
};

class MyMemoryError : public MyError {
public:
    MyMemoryError();
};

class MyInternalError : public MyError {
public:
    explicit MyInternalError(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// format is formatted once with the arguments (so "%%s" becomes "%s"), then
// receives the system's text for errorCode.
class MyWin32Error : public MyError {
public:
    MyWin32Error(const char* format, int errorCode, ...);
};

}  // namespace morvane

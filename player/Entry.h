#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/RendererSDL.h"

// What an error report shows: the caption names the most specific of the
// standard exception types the entry knows, the text is the exception's own.
struct ErrorReport {
    std::string caption;
    std::string text;
};
ErrorReport describeException(std::exception_ptr error);

// The program: creates the application, runs it to the end and returns 0. Any
// exception on the way is reported in a message box (owned by the application's
// window when there is one), after the audio has stopped and the desktop has its
// display mode back, and the process then exits with code 1 at once.
int runApplication(const std::function<std::unique_ptr<Rend::RendererSDL>()>& create);

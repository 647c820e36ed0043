#include "player/Entry.h"

#include <cstdlib>
#include <ios>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "platform/MessageBox.h"
#include "player/Music.h"

ErrorReport describeException(std::exception_ptr error) {
    // Each type stands before its bases, so the first match is the most specific.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc& e) {
        return {"std::bad_alloc", e.what()};
    } catch (const std::bad_cast& e) {
        return {"std::bad_cast", e.what()};
    } catch (const std::bad_exception& e) {
        return {"std::bad_exception", e.what()};
    } catch (const std::bad_typeid& e) {
        return {"std::bad_typeid", e.what()};
    } catch (const std::ios_base::failure& e) {
        return {"std::ios_base::failure", e.what()};
    } catch (const std::domain_error& e) {
        return {"std::domain_error", e.what()};
    } catch (const std::invalid_argument& e) {
        return {"std::invalid_argument", e.what()};
    } catch (const std::length_error& e) {
        return {"std::length_error", e.what()};
    } catch (const std::out_of_range& e) {
        return {"std::out_of_range", e.what()};
    } catch (const std::logic_error& e) {
        return {"std::logic_error", e.what()};
    } catch (const std::overflow_error& e) {
        return {"std::overflow_error", e.what()};
    } catch (const std::range_error& e) {
        return {"std::range_error", e.what()};
    } catch (const std::underflow_error& e) {
        return {"std::underflow_error", e.what()};
    } catch (const std::runtime_error& e) {
        return {"std::runtime_error", e.what()};
    } catch (const std::exception& e) {
        return {"std::exception", e.what()};
    } catch (...) {
        return {"FATAL", "UNKNOWN EXCEPTION"};
    }
}

int runApplication(const std::function<std::unique_ptr<Rend::RendererSDL>()>& create) {
    // Set only once construction has finished: a failure before that has no owner.
    std::unique_ptr<Rend::RendererSDL> application;
    try {
        application = create();
        application->run();
    } catch (...) {
        const ErrorReport report = describeException(std::current_exception());
        // The viewer reads the box without the music going on and on the desktop's
        // own display mode; the window itself stays until the process ends.
        Music::shutdown();
        const unsigned type = Rend::kMessageBoxTopmost | Rend::kMessageBoxIconError;
        if (application) {
            application->leaveFullscreen();
            application->messageBox(report.text, report.caption, type);
        } else {
            Rend::showMessageBox(report.text, report.caption, type, nullptr);
        }
        // At once: the application is not deleted and its exit hook does not run.
        std::exit(1);
    }
    application.reset();
    return 0;
}

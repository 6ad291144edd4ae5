#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

// The parts of one piece of work run at once, each on a thread of its own, with the caller's own part on
// the calling thread. When one fails (or a thread cannot start), Stop runs once, on that thread, to end
// what the others still run; the run returns when every part has ended, whatever happened.
class TPartsRunner {
public:
    struct TOutcome {
        std::vector<std::exception_ptr> Errors; // by part
        std::exception_ptr Own;                 // of the own part, or of starting a thread
        size_t FirstFailed;                     // the part that failed first; Errors.size(): none, or own
        // Own's error first, else the first part's that failed: the cause, not the stops that followed it.
        std::exception_ptr First() const {
            return Own ? Own : FirstFailed < Errors.size() ? Errors[FirstFailed] : nullptr;
        }
    };

    // Runs APart(i) for i in 0..ACount-1 and AOwn (when set) beside them. Throws nothing of the parts:
    // their errors are in the outcome.
    static TOutcome Run(size_t ACount, const std::function<void(size_t)>& APart, const std::function<void()>& AOwn,
                        const std::function<void()>& AStop);
};

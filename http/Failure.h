#pragma once

#include "http/HttpResult.h"

#include <string>

namespace vantrel {

// Ends a step of a fetch and says why. Thrown only inside http/, and caught at the edge of each public call,
// where its text becomes the failed HttpResult: the step that failed travels up with the error.
struct Failure {
    std::string text;
};

// Runs the steps of a public call: a Failure among them becomes the failed result, at this one edge.
template <typename Steps> HttpResult asResult(Steps&& steps) {
    try {
        steps();
        return {true, {}};
    } catch (const Failure& failure) {
        return {false, failure.text};
    }
}

// Throws the failure of a step that answered with a result.
inline void check(const HttpResult& result) {
    if (!result.ok)
        throw Failure{result.error};
}

} // namespace vantrel

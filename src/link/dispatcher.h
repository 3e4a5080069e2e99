#pragma once

namespace velmaro {

class Configuration;
class SerialLink;
class UserInterface;

// How the step fared in the answer just dispatched.
enum class AnswerVerdict {
    Completed,    // "OK" (or the reply the step waits for) completed the exchange
    Refused,      // "NOK": the step is abandoned
    ModuleError,  // an "ERR" line: the step is abandoned
    Incomplete,   // a settings read ended with record lines missing
};

// Walks every line of the answer that a closing "OK"/"NOK" completed, in
// arrival order: completes the exchange, ends a write or read with its
// message, reports a refusal or a module error, recognises the clock and
// signal replies and hands record lines to their decoders. Each slot is
// emptied once handled; the write cursor stays.
AnswerVerdict dispatchResponses(SerialLink &link, Configuration &configuration, UserInterface &ui);

// The answer to a settings read: the configuration is reset and filled from
// its records only when no line of it refuses or reports an error; any other
// answer is dispatched without touching the configuration, so a failed read
// leaves the settings as they were.
AnswerVerdict dispatchReadAnswer(SerialLink &link, Configuration &configuration, UserInterface &ui);

} // namespace velmaro

// Feeds arbitrary bytes to the report answer decoders: the first byte picks the layout (an
// index into ReportAnswers::commands()), the rest is the answer. A crash, a hang, a sanitizer
// report or an allocation sized by a count in the answer is a finding; so is a verdict that
// names no object, or a complete answer whose twin's bytes do not decode to themselves again.

#include <cstddef>
#include <cstdint>

#include "plugins/Report/answers/reportanswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<QByteArray> commands = ReportAnswers::commands();
    if (size == 0)
        return 0;
    const QByteArray& command = commands.at(data[0] % commands.size());
    const QByteArray answer(reinterpret_cast<const char*>(data + 1), int(size - 1));
    AnswerVerdict v;
    QByteArray again;
    if (!ReportAnswers::decodeAny(command, answer, &v, &again))
        __builtin_trap();
    if (!v.complete && v.brokenAt < 0)
        __builtin_trap();
    if (v.complete) {
        // Bytes a bool reads as true come back as 1: the twin's form is the fixed point.
        AnswerVerdict w;
        QByteArray third;
        ReportAnswers::decodeAny(command, again, &w, &third);
        if (!w.complete || third != again)
            __builtin_trap();
    }
    return 0;
}

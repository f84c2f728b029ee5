/*
 * Binds the stream to the writer's own buffer and, if versioned, pins its format.
 */
#include "plugins/Report/answers/answerwriter.h"

AnswerWriter::AnswerWriter(bool versioned)
    : out(&data, QIODevice::WriteOnly)
{
    if (versioned)
        out.setVersion(QDataStream::Qt_4_5);
}

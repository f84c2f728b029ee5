/*
 * Turns one field function into a matching decode and encode pair, so a field added or moved there
 * changes both directions at once. Given a reader, the function's calls fill the answer; given a
 * writer, the same calls append its fields.
 */
#pragma once

// The one field list of an answer serves its decoder and its writer twin: ANSWER_CODEC makes
// both from a function template fields(IO&, Answer&) run with an AnswerReader or an AnswerWriter.

#include "plugins/Report/answers/answerreader.h"
#include "plugins/Report/answers/answerwriter.h"
#include "plugins/Report/answers/reportanswers.h"

// Use it outside the unnamed namespace, as it defines members of ReportAnswers. The decoder moves
// its local answer into *a whatever the verdict, so the old contents go and what was read before a
// failure is kept. The const_cast is there because the field function takes a mutable reference;
// when writing it must not change the answer, so put any assignment under IO::reading.
#define ANSWER_CODEC(Type, fields, versioned)                                                                          \
    AnswerVerdict ReportAnswers::decode(const QByteArray& bytes, Type* a)                                              \
    {                                                                                                                  \
        AnswerReader r(bytes, versioned);                                                                              \
        Type t;                                                                                                        \
        fields(r, t);                                                                                                  \
        *a = std::move(t);                                                                                             \
        return r.verdict();                                                                                            \
    }                                                                                                                  \
    QByteArray ReportAnswers::encode(const Type& a)                                                                    \
    {                                                                                                                  \
        AnswerWriter w(versioned);                                                                                     \
        fields(w, const_cast<Type&>(a));                                                                               \
        return w.bytes();                                                                                              \
    }

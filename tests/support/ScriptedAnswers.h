#pragma once

#include <QList>

#include <exception>
#include <stdexcept>
#include <variant>

namespace brevaro {

// Answers handed out in the order they were scripted: a value, or an error to throw.
template <typename T>
class ScriptedAnswers
{
public:
    void answer(T value) { m_answers.append(std::move(value)); }
    void fail(std::exception_ptr error) { m_answers.append(std::move(error)); }
    template <typename E>
    void fail(E error) { fail(std::make_exception_ptr(std::move(error))); }

    qsizetype remaining() const { return m_answers.size(); }

    // The next answer; throws the scripted error, or std::logic_error when nothing is left.
    T take()
    {
        if (m_answers.isEmpty())
            throw std::logic_error("no scripted answer left");
        auto next = m_answers.takeFirst();
        if (auto *error = std::get_if<std::exception_ptr>(&next))
            std::rethrow_exception(*error);
        return std::get<T>(std::move(next));
    }

private:
    QList<std::variant<T, std::exception_ptr>> m_answers;
};

} // namespace brevaro

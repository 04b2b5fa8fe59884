#pragma once

namespace brevaro {

// An answer that a worker thread owes the main thread, from the question until the main thread has
// taken it in. A screen may ask a worker for its state when it is made and show the answer a moment
// later: a picture of the screen is taken once no answer is outstanding, so what it shows does not
// depend on which thread wins. Any thread.
class PendingAnswer
{
public:
    PendingAnswer();
    ~PendingAnswer();
    PendingAnswer(const PendingAnswer &) = delete;
    PendingAnswer &operator=(const PendingAnswer &) = delete;
};

// How many answers are outstanding now.
int pendingAnswers();

} // namespace brevaro

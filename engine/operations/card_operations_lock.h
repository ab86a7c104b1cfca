#pragma once
// The process-wide card-operation lock. The global command builder, the two global secure channels
// and the card's session state belong to one operation at a time: interleaved APDUs of two
// operations would break the secure channel of both. Every engine card operation holds this lock
// for its whole run; callers that send commands of their own around an operation (a view's
// ResetReaderDrive before it, the command shell's sequences) hold it across them too.
//
// The lock is recursive: a thread that holds it may call operations, which take it again.

#include <mutex>

class CardOperationLock
{
public:
    // Waits until no other thread runs a card operation.
    CardOperationLock();
    // Takes the lock only if it is free (or already held by this thread); see OwnsLock.
    explicit CardOperationLock(std::try_to_lock_t);
    ~CardOperationLock();
    CardOperationLock(const CardOperationLock &) = delete;
    CardOperationLock &operator=(const CardOperationLock &) = delete;

    bool OwnsLock() const { return m_owns; }

private:
    bool m_owns = false;
};

#pragma once

#include <exception>
#include <memory>
#include <mutex>

namespace norvu::core {

// One value behind its own mutex, with a poisoned mark set when a holder
// leaves by an exception. A poisoned cell still grants access; each user
// decides what that means for it.
template <class T>
class Cell {
public:
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    class Guard {
    public:
        explicit Guard(Cell& cell) : cell_(cell), lock_(cell.mutex_), exceptions_(std::uncaught_exceptions()) {}
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_) cell_.poisoned_ = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        bool poisoned() const { return cell_.poisoned_; }
        T& operator*() { return cell_.value_; }
        T* operator->() { return &cell_.value_; }

    private:
        Cell& cell_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }

    // For tests of the poisoned-lock roads.
    void poison() {
        std::lock_guard<std::mutex> held(mutex_);
        poisoned_ = true;
    }

private:
    std::mutex mutex_;
    T value_;
    bool poisoned_ = false;
};

template <class T>
using SharedCell = std::shared_ptr<Cell<T>>;

template <class T>
SharedCell<T> make_shared_cell(T value) {
    return std::make_shared<Cell<T>>(std::move(value));
}

}  // namespace norvu::core

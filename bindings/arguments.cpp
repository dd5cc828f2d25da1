#include "arguments.hpp"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "election_builder.hpp"
#include "pending_signals.hpp"
#include "python_values.hpp"

namespace quorin::bindings {
namespace {

// Ctrl-C during a long conversion: pending signals are asked for every few
// thousand elements, as the rule asks every few thousand supporters.
class SignalCountdown {
public:
    void tick() {
        if (--left_ == 0) {
            left_ = elements_between_polls;
            raise_pending_signal();
        }
    }

private:
    static constexpr std::size_t elements_between_polls = 4096;
    std::size_t left_ = elements_between_polls;
};

// References to the objects whose bytes the builder holds views of, so that
// caller code run later cannot free them.
class KeptObjects {
public:
    KeptObjects() = default;
    KeptObjects(const KeptObjects&) = delete;
    KeptObjects& operator=(const KeptObjects&) = delete;
    ~KeptObjects() {
        for (PyObject* object : objects_) {
            Py_DECREF(object);
        }
    }

    void reserve_more(std::size_t count) { objects_.reserve(objects_.size() + count); }

    void keep(PyObject* object) {
        objects_.push_back(object);
        Py_INCREF(object);
    }

private:
    std::vector<PyObject*> objects_;
};

class Conversion {
public:
    bool voters(PyObject* object) {
        return guarded("voters", [&] {
            return for_each_item(
                object, "voters",
                [&](std::size_t n) {
                    builder_.reserve_voters(n);
                    kept_.reserve_more(n);
                },
                [&](PyObject* item) {
                    signals_.tick();
                    return with_kept_identifier(
                        item, [&](std::string_view id) { return builder_.add_voter(id); });
                });
        });
    }

    bool projects(PyObject* object) {
        return guarded("projects", [&] {
            return for_each_item(
                object, "projects",
                [&](std::size_t n) {
                    builder_.reserve_listings(n);
                    kept_.reserve_more(n);
                },
                [&](PyObject* item) {
                    signals_.tick();
                    return with_kept_identifier(item, [&](std::string_view id) {
                        bool is_new = false;
                        builder_.list_project(id, is_new);
                        return is_new;
                    });
                });
        });
    }

    bool cost(PyObject* object) {
        return each_number("cost", object, to_double,
                           [&](std::uint32_t project, double cost) { builder_.set_cost(project, cost); });
    }

    bool approvers_utilities(PyObject* object) {
        reserve_pairs(object);
        return each_listed_entry(
            "approvers_utilities", object, [&](PyObject* value, std::uint32_t project) {
                const bool kept = builder_.takes_pairs(project);
                if (kept) {
                    builder_.begin_pairs(project);
                }
                const bool converted = for_each_item(
                    value, "approvers_utilities",
                    [&](std::size_t n) {
                        if (kept) {
                            builder_.make_room_for_pairs(n);
                        }
                    },
                    [&](PyObject* pair) { return read_pair(pair, kept); });
                if (converted && kept) {
                    builder_.end_pairs(project);
                }
                return converted;
            });
    }

    bool total_utility(PyObject* object) {
        return each_number("total_utility", object, to_int64,
                           [&](std::uint32_t project, std::int64_t total) {
                               builder_.set_total_utility(project, total);
                           });
    }

    bool total_budget(PyObject* object) { return to_double(object, total_budget_); }

    // The builder finds a project missing from a map it is needed in.
    ConvertedArguments election() {
        ConvertedArguments converted;
        converted.total_budget = total_budget_;
        // Never reallocated, so the candidates' pointers into it hold.
        converted.names.reserve(builder_.project_count());
        converted.election = builder_.finish([&](std::size_t, std::string_view project) {
            converted.names.emplace_back(project);
            return &converted.names.back();
        });
        return converted;
    }

private:
    // Memory running out while an argument is read is reported with its name.
    template <class Convert>
    static bool guarded(const char* argument, Convert&& convert) {
        try {
            return convert();
        } catch (const std::bad_alloc&) {
            throw_out_of_memory(argument);
        }
    }

    // Hands `intern` the bytes of the identifier `object` stands for, and
    // keeps alive what it then holds a view of (it says so by returning
    // true). A bytearray, which caller code may change later, is handed
    // over as a bytes copy. False when `object` is no identifier.
    template <class Intern>
    bool with_kept_identifier(PyObject* object, Intern&& intern) {
        if (!PyUnicode_Check(object) && PyByteArray_Check(object)) {
            const Held copy = Held::steal(
                PyBytes_FromStringAndSize(PyByteArray_AS_STRING(object), PyByteArray_GET_SIZE(object)));
            if (intern(std::string_view(PyBytes_AS_STRING(copy.get()),
                                        static_cast<std::size_t>(PyBytes_GET_SIZE(copy.get()))))) {
                kept_.keep(copy.get());
            }
            return true;
        }
        const std::optional<std::string_view> id = read_identifier(object);
        if (!id) {
            return false;
        }
        if (intern(*id)) {
            kept_.keep(object);
        }
        return true;
    }

    // Calls `each(value, project)` for every entry of a map argument, with
    // the slot of the listed project its key names, or absent. Every value
    // is converted, as the stock caster does.
    template <class Each>
    bool each_listed_entry(const char* argument, PyObject* object, Each&& each) {
        return guarded(argument, [&] {
            return for_each_entry(
                object, [](std::size_t) {},
                [&](PyObject* key, PyObject* value) {
                    signals_.tick();
                    const std::optional<std::string_view> id = read_identifier(key);
                    if (!id) {
                        return false;
                    }
                    return each(value, builder_.listed_project(*id));
                });
        });
    }

    // A map of numbers: each value converted, then `set(project, value)`.
    template <class T, class Set>
    bool each_number(const char* argument, PyObject* object, bool (*convert)(PyObject*, T&), Set&& set) {
        return each_listed_entry(argument, object, [&](PyObject* entry, std::uint32_t project) {
            T converted{};
            if (!convert(entry, converted)) {
                return false;
            }
            set(project, converted);
            return true;
        });
    }

    // Room for the pairs that will be kept from a dict of lists and tuples,
    // counted without running caller code; other pairs, and those of other
    // maps, are not reserved for, and the arrays grow as they need.
    void reserve_pairs(PyObject* object) {
        if (!PyDict_CheckExact(object)) {
            return;
        }
        std::vector<bool> counted(builder_.project_count(), false);
        std::size_t pairs = 0;
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(object, &position, &key, &value)) {
            Py_ssize_t size = 0;
            if (PyList_CheckExact(value)) {
                size = PyList_GET_SIZE(value);
            } else if (PyTuple_CheckExact(value)) {
                size = PyTuple_GET_SIZE(value);
            }
            // Reading an identifier runs no caller code.
            const std::optional<std::string_view> id = read_identifier(key);
            const std::uint32_t project = id ? builder_.listed_project(*id) : detail::ElectionBuilder::absent;
            if (builder_.takes_pairs(project) && !counted[project]) {
                counted[project] = true;
                pairs += static_cast<std::size_t>(size);
            }
        }
        guarded("approvers_utilities", [&] {
            builder_.reserve_pairs(pairs);
            return true;
        });
    }

    // One (voter, utility) pair: any sequence of exactly two items. A kept
    // pair enters the election; the others are only converted.
    bool read_pair(PyObject* pair, bool kept) {
        signals_.tick();
        if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2) {
            return read_pair_items(PyTuple_GET_ITEM(pair, 0), [&] { return PyTuple_GET_ITEM(pair, 1); },
                                   kept);
        }
        if (!PySequence_Check(pair)) {
            return false;
        }
        const Py_ssize_t length = PySequence_Size(pair);
        if (length < 0) {
            throw pybind11::error_already_set();
        }
        if (length != 2) {
            return false;
        }
        const Held voter = Held::steal(PySequence_GetItem(pair, 0));
        std::optional<Held> utility;
        return read_pair_items(
            voter.get(),
            [&] {
                utility.emplace(Held::steal(PySequence_GetItem(pair, 1)));
                return utility->get();
            },
            kept);
    }

    // The second item is fetched only once the first has converted, and the
    // voter is interned before caller code behind the utility runs.
    template <class Second>
    bool read_pair_items(PyObject* voter, Second&& second, bool kept) {
        std::uint32_t slot = 0;
        const bool converted =
            kept ? with_kept_identifier(voter,
                                        [&](std::string_view id) {
                                            bool is_new = false;
                                            slot = builder_.supporter(id, is_new);
                                            return is_new;
                                        })
                 : read_identifier(voter).has_value();
        if (!converted) {
            return false;
        }
        std::int64_t utility = 0;
        if (!to_int64(second(), utility)) {
            return false;
        }
        if (kept) {
            builder_.add_pair(slot, utility);
        }
        return true;
    }

    detail::ElectionBuilder builder_;
    KeptObjects kept_;
    double total_budget_ = 0.0;
    SignalCountdown signals_;
};

}  // namespace

std::optional<ConvertedArguments> convert_arguments(const PythonArguments& arguments) {
    ++conversions_begun;
    Conversion conversion;
    if (!conversion.voters(arguments[0]) || !conversion.projects(arguments[1]) ||
        !conversion.cost(arguments[2]) || !conversion.approvers_utilities(arguments[3]) ||
        !conversion.total_utility(arguments[4]) || !conversion.total_budget(arguments[5])) {
        return std::nullopt;
    }
    return conversion.election();
}

}  // namespace quorin::bindings

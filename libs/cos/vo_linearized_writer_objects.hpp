// The object walks of the linearized writer: reference collection with its
// signature refusal, renumbering, an upper bound of an object's written
// size, and the checked reading of a dictionary by exact reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "cos/document.hpp"
#include "cos/error.hpp"
#include "cos/object.hpp"
#include "cos/object_refs.hpp"

namespace quillery::cos::linearized {

// Objects nest at most this deep: the walks recurse, and hostile files must
// not exhaust the stack.
inline constexpr std::size_t max_nesting = 128;
// A reference queue holds at most this many references (one more is refused)
// so that a small object graph cannot claim unbounded memory.
inline constexpr std::size_t max_queued_references = 1'000'000;
// The encoded objects together stay below this; the budget is tested against
// size bounds before any text is made.
inline constexpr std::uint64_t max_encoded_budget = 268'435'456; // 256 MiB
// Every object number, offset, length and hint value is below this.
inline constexpr std::uint64_t max_value = 4'294'967'296; // 2^32

// A refusal or internal failure of the linearized writer ("fast web view: ").
CosError error(std::string message);
// The value as 32 bits, or the 4 GiB refusal.
CosResult<std::uint32_t> number(std::uint64_t value);

// A dictionary that marks a signature: /ByteRange, or /Type Sig or DocTimeStamp.
bool is_signature(const Dict& dict);
CosError signed_document();

// Appends every reference inside the object to the back of the queue: array
// elements in order, dictionary values in entry order, a stream's dictionary
// values except /Length. Refuses signature dictionaries, nesting above 128 and
// a queue of more than 1,000,000 references.
CosResult<void> refs(const Object& object, std::deque<ObjRef>& queue, std::size_t depth = 0);

// A copy whose references point at their new numbers (generation 0); a
// stream keeps its data and loses /Length, which the writer sets from the
// data. A reference without a new number is refused.
CosResult<Object> rename(const Object& object, const Renumbering& map, std::size_t depth = 0);

// An upper bound of the object's written text in bytes.
CosResult<std::uint64_t> encoded_bound(const Object& object, std::size_t depth = 0);

// A copy of the dictionary (a stream's dictionary) of exactly this reference:
// the generation must be the object's current one.
CosResult<Dict> dictionary(const Document& document, ObjRef ref);

// "reference 12 0 R has a mismatched generation"
CosError mismatched_generation(ObjRef ref);

} // namespace quillery::cos::linearized

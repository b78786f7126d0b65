/*
 * Works out at compile time how many members an aggregate has, then binds that many names to an
 * object and hands each bound member to a callback. The count comes from trial: AnyMember stands
 * in for a value of whatever type a member needs, InitialisableWith asks whether a brace list of a
 * given length compiles, and CountMembers lowers the length from kMaxMembers until one does.
 * MemberCount guards that result with assertions, and ForEachMember uses it to pick the one branch
 * whose binding list has the right length. Nothing is stored between calls, and a struct that does
 * not fit the scheme stops the build instead of failing at run time.
 */
#pragma once
// The members of a plain struct (an aggregate without base classes, such as
// a host or a hook table), visited in order without naming them: a check
// over all of a struct's members also covers the members added later.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vntest {

namespace detail {

// Converts to any member's type; only ever used unevaluated.
struct AnyMember {
  // The compiler deduces T from the member being initialised, so one placeholder fits an int, a
  // pointer or a function pointer alike. Because it can turn into a nested struct as a whole, such
  // a member takes one placeholder and its own fields are not counted. The operator is declared
  // without a body: that is enough inside a requires expression, while a call that really ran
  // would fail to link.
  template <class T>
  operator T() const;
};

template <class T, std::size_t... I>
constexpr bool InitialisableWith(std::index_sequence<I...>) {
  return requires {
    T{(void(I), AnyMember{})...};
  };
}

// Finds the greatest length up to N that InitialisableWith accepts. The search goes downwards
// because an aggregate also takes fewer values than it has members: success at 2 proves only that
// there are at least two, whereas the first success from above is the count itself. For a struct
// of three ints and a start of 40, the lengths 40 to 4 are refused and 3 is returned. Going down
// also copes with a last member that must be given a value, for which the shorter lists are
// refused.
template <class T, std::size_t N>
constexpr std::size_t CountMembers() {
  // The test on N ends the recursion at zero; without it N - 1 would wrap round to the largest
  // std::size_t. The branch has to be if constexpr: an ordinary if would still instantiate the
  // call for N - 1 after a length had fitted, and so on down past zero.
  if constexpr (N > 0 && !InitialisableWith<T>(std::make_index_sequence<N>{})) {
    // Each step is an instantiation of its own, so a struct with one member goes through 40 of
    // them, from 40 to 1. A higher kMaxMembers therefore costs compile time and template depth for
    // each struct counted.
    return CountMembers<T, N - 1>();
  } else {
    // Two results need care from the caller. Zero means that no list with a value in it was
    // accepted, as for an empty struct. The starting value itself means "at least this many": a
    // struct of 50 ints also accepts 40 values, so it would yield 40.
    return N;
  }
}

}  // namespace detail

// Both the length the search starts from and a limit that is itself excluded: the largest count
// let through is 39, the last branch of ForEachMember. The two must be changed together. With 41
// here and no branch for 40, a struct of 40 members would pass the assertions, match no branch and
// have none of its members visited.
inline constexpr std::size_t kMaxMembers = 40;

// How many members the struct has.
template <class T>
constexpr std::size_t MemberCount() {
  // For a class with constructors the brace list would call one of them, and the search would
  // measure constructor parameters instead of members. A struct with a public base class can be an
  // aggregate too, so keeping to structs without bases is left to the caller.
  static_assert(std::is_aggregate_v<T>, "only plain structs have countable members");
  // Being constexpr, the count can be used in the assertion below, and the whole search is over
  // before the program runs.
  constexpr std::size_t count = detail::CountMembers<T, kMaxMembers>();
  // A count equal to the limit cannot be told from a larger one, since 40 and 50 members both give
  // 40, so it is refused. A struct with 39 members still passes.
  static_assert(count < kMaxMembers, "more members than the visit below spells out");
  // From 0 to 39 here. An empty struct is a valid answer for this function, and it is
  // ForEachMember that refuses it.
  return count;
}

// Calls visit(member) for each member in order.
template <class T, class Visit>
void ForEachMember(T& value, Visit&& visit) {
  // For a const object T is deduced as a const type; taking the const off lets const and mutable
  // objects share one count. The bindings below still refer to value itself, so visit receives
  // const members from a const object and can change those of a mutable one.
  constexpr std::size_t count = MemberCount<std::remove_const_t<T>>();
  // No branch below handles zero, so without this an empty struct would compile and a check over
  // its members would pass having looked at nothing. Only the branch matching count is
  // instantiated, which matters because a structured binding must name exactly as many members as
  // there are: for three members, the lists of two or four names would not compile. Since visit is
  // called once with each member in its own type, it must accept all of those types, as a generic
  // lambda does. Whatever it returns is ignored, so it cannot end the walk early by its result.
  static_assert(count > 0);
  // clang-format off
  if constexpr (count == 1) { auto& [m0] = value; visit(m0); }
  else if constexpr (count == 2) { auto& [m0,m1] = value; visit(m0);visit(m1); }
  else if constexpr (count == 3) { auto& [m0,m1,m2] = value; visit(m0);visit(m1);visit(m2); }
  else if constexpr (count == 4) { auto& [m0,m1,m2,m3] = value; visit(m0);visit(m1);visit(m2);visit(m3); }
  else if constexpr (count == 5) { auto& [m0,m1,m2,m3,m4] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4); }
  else if constexpr (count == 6) { auto& [m0,m1,m2,m3,m4,m5] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5); }
  else if constexpr (count == 7) { auto& [m0,m1,m2,m3,m4,m5,m6] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6); }
  else if constexpr (count == 8) { auto& [m0,m1,m2,m3,m4,m5,m6,m7] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7); }
  else if constexpr (count == 9) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8); }
  else if constexpr (count == 10) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9); }
  else if constexpr (count == 11) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10); }
  else if constexpr (count == 12) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11); }
  else if constexpr (count == 13) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12); }
  else if constexpr (count == 14) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13); }
  else if constexpr (count == 15) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14); }
  else if constexpr (count == 16) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15); }
  else if constexpr (count == 17) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16); }
  else if constexpr (count == 18) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17); }
  else if constexpr (count == 19) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18); }
  else if constexpr (count == 20) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19); }
  else if constexpr (count == 21) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20); }
  else if constexpr (count == 22) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21); }
  else if constexpr (count == 23) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22); }
  else if constexpr (count == 24) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23); }
  else if constexpr (count == 25) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24); }
  else if constexpr (count == 26) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25); }
  else if constexpr (count == 27) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26); }
  else if constexpr (count == 28) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27); }
  else if constexpr (count == 29) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28); }
  else if constexpr (count == 30) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29); }
  else if constexpr (count == 31) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30); }
  else if constexpr (count == 32) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31); }
  else if constexpr (count == 33) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32); }
  else if constexpr (count == 34) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33); }
  else if constexpr (count == 35) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33,m34] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33);visit(m34); }
  else if constexpr (count == 36) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33,m34,m35] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33);visit(m34);visit(m35); }
  else if constexpr (count == 37) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33,m34,m35,m36] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33);visit(m34);visit(m35);visit(m36); }
  else if constexpr (count == 38) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33,m34,m35,m36,m37] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33);visit(m34);visit(m35);visit(m36);visit(m37); }
  else if constexpr (count == 39) { auto& [m0,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,m17,m18,m19,m20,m21,m22,m23,m24,m25,m26,m27,m28,m29,m30,m31,m32,m33,m34,m35,m36,m37,m38] = value; visit(m0);visit(m1);visit(m2);visit(m3);visit(m4);visit(m5);visit(m6);visit(m7);visit(m8);visit(m9);visit(m10);visit(m11);visit(m12);visit(m13);visit(m14);visit(m15);visit(m16);visit(m17);visit(m18);visit(m19);visit(m20);visit(m21);visit(m22);visit(m23);visit(m24);visit(m25);visit(m26);visit(m27);visit(m28);visit(m29);visit(m30);visit(m31);visit(m32);visit(m33);visit(m34);visit(m35);visit(m36);visit(m37);visit(m38); }
  // clang-format on
}

}  // namespace vntest

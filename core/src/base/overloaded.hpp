#pragma once

// One visitor made of several lambdas, for std::visit over a variant.

namespace drevik {

/// Calls whichever of its lambdas takes the argument: `std::visit(Overloaded{[](A) {}, [](B) {}},
/// v)`.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace drevik

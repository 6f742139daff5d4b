// Test support writes its fixtures as it likes.
void a() { std::ofstream("x") << "y"; }

// A .cc file is read too.
void a() { std::ofstream("x") << "y"; }

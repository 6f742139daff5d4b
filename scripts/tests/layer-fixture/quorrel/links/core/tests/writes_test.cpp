// Tests write their fixtures as they like.
void a() { std::ofstream("x") << "y"; FILE *f = fopen("x", "w"); }

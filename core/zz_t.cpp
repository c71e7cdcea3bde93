// One global int, zero at start because its storage is static.
int  x;

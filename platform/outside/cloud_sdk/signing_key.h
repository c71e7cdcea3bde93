// The stand-in service's signing key (1024-bit RSA, e = 17): test material of the stand-in, no
// product secret. Its public half is the default of the glue's service-key setting. Written out
// once with openssl from the seeded pair the stand-in used to generate at load.
#pragma once

inline constexpr const char kStandInSigningKeyPem[] = R"(
-----BEGIN RSA PRIVATE KEY-----
MIICWQIBAAKBgQCaVVFOLkvlzXs8AT9eA9aLcDBziNkTW3wF8GxbyAa81v/rQOVZ
OEEvG6lfCszAu04P8q/+jjlkw47xy45WAKK6e8tzKNZgx5goij3VZ9uPwi+FXrjK
3DW3dxYeU/oNU8Ap3TLlSjN8dzcwvjVIpJoeCYMHoFZJ/YPMS8QA7Mh0TQIBEQKB
gASKCeu2EUqGCydpcs4PK/UK1D+iJICRv+IOmcZ20wWN2lm+JNz6IAjqOa/4yclu
67UsyPDmEL8y7Z2zKdVaXyOOf7uf36PkNG5QAXxDP4kJPPENRfbA4N3HcNz6mkxc
bvz0MED53ECzBQFVVg1zC25ffiXhSmoqbJE1UY5eNsJfAkEAt2HCfUsUeJukF8/q
LaouStA0Tgx8rhkq3tJLYP4uplaW28Ckf2jArO9Nlwse6C9WbcblGXjRSImQwnwM
0TqFswJBANdyxW/XiAAF3dI7akvBLj1HTU1hiJA/GBtGeap9umar+pMJn5uKJAOd
tdG8YHTmHuz7Gpr7XxKO8nRzC5hIHf8CQHaoqwXHK10Zai2GiHfmlmyk1oza50N5
slPxfBGVaXqwf7teiI6tMWDXFBZwm4ctsGUmWAFsSy7vmedBNXhTCzcCQH67+6sz
fS0woJnImOFEdY11PIffBQmOhqah7TccyAAo7b/nixAzJD5cxU4ykxeWbItmiB7u
N+zMjp7aQw5Iih0CQEZfF0vS5h9IS7OYyxf6bRgCRueyR4v7Gk6ZndpKWKL5T+xE
k9cSSmOP3ye8u2I7W2nH3wCmti9csIyHExcgCgc=
-----END RSA PRIVATE KEY-----
)";

# Blockinlet and Trackinlet share one core: decoder cases only (UDP, no connections to open).
receiver_bench_cases(blockinlet_cases.cpp blockcore Blockinlet)

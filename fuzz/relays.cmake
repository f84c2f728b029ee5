# What the relays read from outside: the platforms' answers on the TCP relays, the HTTP and
# SOAP answers, and the datagrams Retranslator takes from its peers and from strangers.
add_fuzz_target(NAME fuzz_relay_answers SOURCES relay_answers_fuzz.cpp
  LIBS WialonRelay_core EgtsRelay_core TransNavigationRelay_core)
add_fuzz_target(NAME fuzz_relay_http SOURCES relay_http_fuzz.cpp LIBS SoapRelay_core Pellam_core)
add_fuzz_target(NAME fuzz_relay_datagram SOURCES relay_datagram_fuzz.cpp LIBS Retranslator_core)
# The HTTP relays' own reader of the endpoints' answers (the framing under the bodies above).
add_fuzz_target(NAME fuzz_relay_httpanswer SOURCES relay_httpanswer_fuzz.cpp LIBS relaycore)

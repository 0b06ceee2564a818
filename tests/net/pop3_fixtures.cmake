# Read by CTest after the discovered GoogleTest tests: the tests that talk to
# the real POP3 server need it running.
set_tests_properties(MailServerTest.GetmailOverStlsFromDovecot PROPERTIES FIXTURES_REQUIRED "pop3_server;smtp_server"
                     RESOURCE_LOCK mail_maildir)
set_tests_properties(MailServerTest.RoundTripFromSendmailToGetmail PROPERTIES FIXTURES_REQUIRED "pop3_server;smtp_server"
                     RESOURCE_LOCK mail_maildir)

# Read by CTest after the discovered GoogleTest tests: the tests that talk to
# the real SMTP server need it running.
set_tests_properties(MailServerTest.AMessageWithAnAttachmentArrivesWhole PROPERTIES FIXTURES_REQUIRED smtp_server)

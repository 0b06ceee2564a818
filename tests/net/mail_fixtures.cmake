# Read by CTest after the discovered GoogleTest tests: the tests that talk to
# the real SMTP server need it running.
# They deliver into, and read, one Maildir: one at a time.
set_tests_properties(MailServerTest.AMessageWithAnAttachmentArrivesWhole PROPERTIES FIXTURES_REQUIRED smtp_server
                     RESOURCE_LOCK mail_maildir)

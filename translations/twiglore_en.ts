<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CloudSyncPanel</name>
    <message numerus="yes">
        <source>Re-staged %n row(s) for push.</source>
        <translation>
            <numerusform>Re-staged %n rows for push.</numerusform>
            <numerusform>Re-staged %n rows for push.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportFlow</name>
    <message numerus="yes">
        <source>Imported %n node(s).</source>
        <translation>
            <numerusform>Imported %n node.</numerusform>
            <numerusform>Imported %n nodes.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n node(s) under &quot;%1&quot;.</source>
        <translation>
            <numerusform>Imported %n node under &quot;%1&quot;.</numerusform>
            <numerusform>Imported %n nodes under &quot;%1&quot;.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ImportReport</name>
    <message numerus="yes">
        <source>%n due date(s) could not be read and was left empty.</source>
        <translation>
            <numerusform>%n due date could not be read and was left empty.</numerusform>
            <numerusform>%n due dates could not be read and were left empty.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n creation or change time(s) could not be read; the time of the import was used.</source>
        <translation>
            <numerusform>%n creation or change time could not be read; the time of the import was used.</numerusform>
            <numerusform>%n creation or change times could not be read; the time of the import was used.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n outline(s) of an unknown type was imported as a plain note.</source>
        <translation>
            <numerusform>%n outline of an unknown type was imported as a plain note.</numerusform>
            <numerusform>%n outlines of an unknown type were imported as plain notes.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message numerus="yes">
        <source>Pasted %n node(s).</source>
        <translation>
            <numerusform>Pasted %n node.</numerusform>
            <numerusform>Pasted %n nodes.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n row(s)</source>
        <translation>
            <numerusform>%n row</numerusform>
            <numerusform>%n rows</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Recurrence</name>
    <message numerus="yes">
        <source>Every %n days</source>
        <translation>
            <numerusform>Every day</numerusform>
            <numerusform>Every %n days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n weeks</source>
        <translation>
            <numerusform>Every week</numerusform>
            <numerusform>Every %n weeks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n weeks on %1</source>
        <translation>
            <numerusform>Every week on %1</numerusform>
            <numerusform>Every %n weeks on %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n months on day %1</source>
        <translation>
            <numerusform>Every month on day %1</numerusform>
            <numerusform>Every %n months on day %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n years</source>
        <translation>
            <numerusform>Every year</numerusform>
            <numerusform>Every %n years</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Every %n years on %1</source>
        <translation>
            <numerusform>Every year on %1</numerusform>
            <numerusform>Every %n years on %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n days</source>
        <translation>
            <numerusform>↻ daily</numerusform>
            <numerusform>↻ every %n days</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n weeks</source>
        <translation>
            <numerusform>↻ weekly</numerusform>
            <numerusform>↻ every %n weeks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n months</source>
        <translation>
            <numerusform>↻ monthly</numerusform>
            <numerusform>↻ every %n months</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n years</source>
        <translation>
            <numerusform>↻ yearly</numerusform>
            <numerusform>↻ every %n years</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%n match</numerusform>
            <numerusform>%n matches</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message numerus="yes">
        <source>%n node(s)</source>
        <translation>
            <numerusform>%n node</numerusform>
            <numerusform>%n nodes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TaskReminders</name>
    <message numerus="yes">
        <source>%n overdue</source>
        <translation>
            <numerusform>%n overdue</numerusform>
            <numerusform>%n overdue</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Trash</name>
    <message numerus="yes">
        <source>%1 · deleted %2 on this device · %n node(s)</source>
        <translation>
            <numerusform>%1 · deleted %2 on this device · %n node</numerusform>
            <numerusform>%1 · deleted %2 on this device · %n nodes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · deleted %2 on another device · %n node(s)</source>
        <translation>
            <numerusform>%1 · deleted %2 on another device · %n node</numerusform>
            <numerusform>%1 · deleted %2 on another device · %n nodes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · removed %2 by Replace all · %n node(s)</source>
        <translation>
            <numerusform>%1 · removed %2 by Replace all · %n node</numerusform>
            <numerusform>%1 · removed %2 by Replace all · %n nodes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n deleted node(s) will be removed from this device for good.</source>
        <translation>
            <numerusform>%n deleted node will be removed from this device for good.</numerusform>
            <numerusform>%n deleted nodes will be removed from this device for good.</numerusform>
        </translation>
    </message>
</context>
</TS>

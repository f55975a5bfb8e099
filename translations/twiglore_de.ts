<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AppBar</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>Backups</name>
    <message>
        <source>Cannot write %1</source>
        <translation>%1 lässt sich nicht schreiben</translation>
    </message>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot write the backup %1</source>
        <translation>Die Sicherung %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>No such file: %1</source>
        <translation>Datei nicht gefunden: %1</translation>
    </message>
    <message>
        <source>The file %1 is damaged.</source>
        <translation>Die Datei %1 ist beschädigt.</translation>
    </message>
    <message>
        <source>The file %1 is not a Twiglore database.</source>
        <translation>Die Datei %1 ist keine Twiglore-Datenbank.</translation>
    </message>
    <message>
        <source>The database file is damaged, so no backup was written.</source>
        <translation>Die Datenbankdatei ist beschädigt, deshalb wurde keine Sicherung geschrieben.</translation>
    </message>
</context>
<context>
    <name>ChecklistDialog</name>
    <message>
        <source>New checklist</source>
        <translation>Neue Checkliste</translation>
    </message>
    <message>
        <source>Checklist name</source>
        <translation>Name der Checkliste</translation>
    </message>
    <message>
        <source>Items (one per line)</source>
        <translation>Einträge (einer pro Zeile)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
</context>
<context>
    <name>CloudSyncPanel</name>
    <message>
        <source>Last synced %1</source>
        <translation>Zuletzt synchronisiert %1</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <source>Sync failed: </source>
        <translation>Synchronisierung fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Nothing to sync.</source>
        <translation>Nichts zu synchronisieren.</translation>
    </message>
    <message>
        <source>pushed %1</source>
        <translation>%1 hochgeladen</translation>
    </message>
    <message>
        <source>pulled %1</source>
        <translation>%1 abgerufen</translation>
    </message>
    <message>
        <source>Sync complete — </source>
        <translation>Synchronisierung abgeschlossen — </translation>
    </message>
    <message>
        <source>Signed in</source>
        <translation>Angemeldet</translation>
    </message>
    <message>
        <source>Twiglore Cloud — email not yet confirmed</source>
        <translation>Twiglore Cloud — E-Mail noch nicht bestätigt</translation>
    </message>
    <message>
        <source>Pushing…</source>
        <translation>Lade hoch…</translation>
    </message>
    <message>
        <source>Pulling…</source>
        <translation>Rufe ab…</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Last error: </source>
        <translation>Letzter Fehler: </translation>
    </message>
    <message>
        <source>Last revision: %1</source>
        <translation>Letzte Revision: %1</translation>
    </message>
    <message>
        <source>Never synced on this device</source>
        <translation>Auf diesem Gerät noch nie synchronisiert</translation>
    </message>
    <message>
        <source>Send recovery code</source>
        <translation>Wiederherstellungscode senden</translation>
    </message>
    <message>
        <source>Set new password</source>
        <translation>Neues Passwort festlegen</translation>
    </message>
    <message>
        <source>Recovery code sent to %1. Enter the code from the email and a new password.</source>
        <translation>Wiederherstellungscode an %1 gesendet. Geben Sie den Code aus der E-Mail und ein neues Passwort ein.</translation>
    </message>
    <message>
        <source>Code is required.</source>
        <translation>Der Code ist erforderlich.</translation>
    </message>
    <message numerus="yes">
        <source>Re-staged %n row(s) for push.</source>
        <translation>
            <numerusform>%n Zeile zum Hochladen vorgemerkt.</numerusform>
            <numerusform>%n Zeilen zum Hochladen vorgemerkt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Email is required.</source>
        <translation>E-Mail-Adresse fehlt.</translation>
    </message>
    <message>
        <source>Password is required.</source>
        <translation>Passwort fehlt.</translation>
    </message>
    <message>
        <source>Check your email for a verification link, then sign in.</source>
        <translation>Bestätigen Sie den Link in Ihrer E-Mail und melden Sie sich dann an.</translation>
    </message>
    <message>
        <source>Password not changed: </source>
        <translation>Passwort nicht geändert: </translation>
    </message>
    <message>
        <source>Resync from scratch?</source>
        <translation>Neu synchronisieren?</translation>
    </message>
    <message>
        <source>This re-pulls every record from the server and re-links parent-child relationships locally. Your local edits that haven&apos;t been pushed yet are preserved. Server contents are NOT touched.</source>
        <translation>Ruft jeden Datensatz erneut vom Server ab und verknüpft Eltern und Kinder lokal neu. Noch nicht hochgeladene lokale Änderungen bleiben erhalten. Der Inhalt des Servers wird NICHT verändert.</translation>
    </message>
    <message>
        <source>Resync</source>
        <translation>Neu synchronisieren</translation>
    </message>
    <message>
        <source>Push everything from scratch?</source>
        <translation>Alles neu hochladen?</translation>
    </message>
    <message>
        <source>Marks every local row as needing-to-push and sends them all to the current sync backend. Use this after switching backends — your local rows think they&apos;ve already synced to the previous server, so the new one never receives them.

Local content is not modified. Server rows will be upserted by sync_id; any matching rows on the server get replaced with your local copy.</source>
        <translation>Markiert jede lokale Zeile als „muss hochgeladen werden“ und sendet alle an das aktuelle Sync-Backend. Nach einem Wechsel des Backends verwenden — die lokalen Zeilen halten sich für schon mit dem alten Server synchronisiert, daher erhält der neue sie nie.

Lokale Inhalte werden nicht verändert. Zeilen auf dem Server werden über ihre sync_id eingefügt oder aktualisiert; passende Zeilen auf dem Server werden durch Ihre lokale Kopie ersetzt.</translation>
    </message>
    <message>
        <source>Push everything</source>
        <translation>Alles hochladen</translation>
    </message>
    <message>
        <source>Replace local from server?</source>
        <translation>Durch Serverdaten ersetzen?</translation>
    </message>
    <message>
        <source>This deletes EVERY local row and rebuilds the tree from the server. Any local edits that haven&apos;t been pushed yet will be permanently lost.</source>
        <translation>Dies löscht JEDE lokale Zeile und baut den Baum vom Server neu auf. Noch nicht hochgeladene lokale Änderungen gehen endgültig verloren.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Resync failed: </source>
        <translation>Neusynchronisierung fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Resync complete.</source>
        <translation>Neusynchronisierung abgeschlossen.</translation>
    </message>
    <message>
        <source>Push failed: </source>
        <translation>Hochladen fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Replace failed: </source>
        <translation>Ersetzen fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Local rebuilt from server.</source>
        <translation>Lokale Daten vom Server neu aufgebaut.</translation>
    </message>
</context>
<context>
    <name>CloudSyncSection</name>
    <message>
        <source>Cloud sync is not configured.</source>
        <translation>Cloud-Synchronisierung ist nicht eingerichtet.</translation>
    </message>
    <message>
        <source>This build has no Twiglore Cloud project. Set TWIGLORE_SUPABASE_URL and TWIGLORE_SUPABASE_ANON_KEY to use one.</source>
        <translation>Dieser Build hat kein Twiglore-Cloud-Projekt. Setzen Sie TWIGLORE_SUPABASE_URL und TWIGLORE_SUPABASE_ANON_KEY, um eines zu verwenden.</translation>
    </message>
    <message>
        <source>This device holds notes synced with another account. Nothing syncs until you choose what happens to them.</source>
        <translation>Auf diesem Gerät liegen Notizen, die mit einem anderen Konto synchronisiert wurden. Es wird nichts synchronisiert, bis Sie entscheiden, was mit ihnen geschieht.</translation>
    </message>
    <message>
        <source>Replace this device&apos;s notes with this account&apos;s notes</source>
        <translation>Die Notizen dieses Geräts durch die Notizen dieses Kontos ersetzen</translation>
    </message>
    <message>
        <source>Deletes every note on this device and rebuilds the tree from this account.</source>
        <translation>Löscht jede Notiz auf diesem Gerät und baut den Baum aus diesem Konto neu auf.</translation>
    </message>
    <message>
        <source>Add this device&apos;s notes to this account</source>
        <translation>Die Notizen dieses Geräts zu diesem Konto hinzufügen</translation>
    </message>
    <message>
        <source>Pulls this account&apos;s notes, then sends every note on this device to it.</source>
        <translation>Ruft die Notizen dieses Kontos ab und sendet dann jede Notiz dieses Geräts dorthin.</translation>
    </message>
    <message>
        <source>Signs out. The notes on this device stay as they are.</source>
        <translation>Meldet ab. Die Notizen auf diesem Gerät bleiben, wie sie sind.</translation>
    </message>
    <message>
        <source>Sync now</source>
        <translation>Jetzt synchronisieren</translation>
    </message>
    <message>
        <source>Auto Sync</source>
        <translation>Automatisch synchronisieren</translation>
    </message>
    <message>
        <source>Pull on app open, and push every local change automatically (debounced 2s). Realtime updates run either way.</source>
        <translation>Beim Öffnen der App abrufen und jede lokale Änderung automatisch hochladen (nach 2&#xa0;s Ruhe). Echtzeit-Updates laufen in jedem Fall.</translation>
    </message>
    <message>
        <source>Resync from scratch</source>
        <translation>Von Grund auf neu synchronisieren</translation>
    </message>
    <message>
        <source>Reset the watermark and re-pull every record. Use this after recovering from a sync bug — re-runs parent linking so orphaned children get re-attached to the correct parents.</source>
        <translation>Setzt die Revisionsmarke zurück und ruft jeden Datensatz erneut ab. Nach einem Synchronisierungsfehler verwenden — die Eltern-Verknüpfung läuft erneut, sodass verwaiste Kinder wieder an die richtigen Eltern gehängt werden.</translation>
    </message>
    <message>
        <source>Push everything from scratch</source>
        <translation>Alles von Grund auf hochladen</translation>
    </message>
    <message>
        <source>Flip every local row to &quot;needs push&quot; and send it all up. Use after switching sync backends, when local rows think they&apos;re already synced to a server the new backend has never heard of.</source>
        <translation>Markiert jede lokale Zeile als „muss hochgeladen werden“ und sendet alles. Nach einem Wechsel des Sync-Backends verwenden, wenn lokale Zeilen glauben, sie seien schon mit einem Server synchronisiert, den das neue Backend nicht kennt.</translation>
    </message>
    <message>
        <source>Replace local from server</source>
        <translation>Lokale Daten vom Server ersetzen</translation>
    </message>
    <message>
        <source>DESTRUCTIVE: deletes every local row and rebuilds the tree from the server. Unpushed local edits will be lost.</source>
        <translation>ZERSTÖREND: löscht jede lokale Zeile und baut den Baum vom Server neu auf. Nicht hochgeladene lokale Änderungen gehen verloren.</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ConfirmDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DataIO</name>
    <message>
        <source>Subtree root id=%1 not found.</source>
        <translation>Wurzel des Teilbaums (id=%1) nicht gefunden.</translation>
    </message>
</context>
<context>
    <name>DataIo</name>
    <message>
        <source>The document nests deeper than %1 levels.</source>
        <translation>Das Dokument ist tiefer als %1 Ebenen verschachtelt.</translation>
    </message>
    <message>
        <source>Top-level value must be a JSON object.</source>
        <translation>Der oberste Wert muss ein JSON-Objekt sein.</translation>
    </message>
    <message>
        <source>Unsupported export version: </source>
        <translation>Nicht unterstützte Exportversion: </translation>
    </message>
    <message>
        <source>Missing or invalid &quot;tree&quot; array.</source>
        <translation>Das Array „tree“ fehlt oder ist ungültig.</translation>
    </message>
</context>
<context>
    <name>Database</name>
    <message>
        <source>Cannot create the folder %1</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Cannot open database %1: %2</source>
        <translation>Die Datenbank %1 kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>No database in the read-only data folder: %1</source>
        <translation>Keine Datenbank im schreibgeschützten Datenordner: %1</translation>
    </message>
    <message>
        <source>The database file is read-only. (%1)</source>
        <translation>Die Datenbankdatei ist schreibgeschützt. (%1)</translation>
    </message>
    <message>
        <source>The database file is damaged.</source>
        <translation>Die Datenbankdatei ist beschädigt.</translation>
    </message>
    <message>
        <source>The data folder is read-only: %1</source>
        <translation>Der Datenordner ist schreibgeschützt: %1</translation>
    </message>
    <message>
        <source>This file was written by a newer version of Twiglore.</source>
        <translation>Diese Datei wurde von einer neueren Version von Twiglore geschrieben.</translation>
    </message>
</context>
<context>
    <name>DatePickerDialog</name>
    <message>
        <source>January</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>February</source>
        <translation>Februar</translation>
    </message>
    <message>
        <source>March</source>
        <translation>März</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>June</source>
        <translation>Juni</translation>
    </message>
    <message>
        <source>July</source>
        <translation>Juli</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>October</source>
        <translation>Oktober</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>December</source>
        <translation>Dezember</translation>
    </message>
    <message>
        <source>Select date</source>
        <translation>Datum wählen</translation>
    </message>
    <message>
        <source>ddd, MMM d, yyyy</source>
        <translation>ddd, d. MMM yyyy</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>month and year</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Voriger Monat</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Nächster Monat</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DestinationSheet</name>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
    <message>
        <source>Add as a new root node</source>
        <translation>Als neuen Wurzelknoten hinzufügen</translation>
    </message>
    <message>
        <source>Inbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>Drop into the Inbox — sort it into the tree later</source>
        <translation>In die Inbox legen — später in den Baum einsortieren</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>Pick any parent in the tree</source>
        <translation>Einen beliebigen Elternknoten im Baum wählen</translation>
    </message>
    <message>
        <source>Here, in &quot;%1&quot;</source>
        <translation>Hier, in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Add to the branch you are zoomed into</source>
        <translation>Im Zweig anlegen, in den hineingezoomt ist</translation>
    </message>
</context>
<context>
    <name>DialogHost</name>
    <message>
        <source>The file could not be parsed.</source>
        <translation>Die Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
</context>
<context>
    <name>DialogPresenter</name>
    <message>
        <source>Cannot show %1: %2</source>
        <translation>%1 kann nicht angezeigt werden: %2</translation>
    </message>
    <message>
        <source>not part of this build</source>
        <translation>nicht Teil dieses Builds</translation>
    </message>
</context>
<context>
    <name>DueDateDialog</name>
    <message>
        <source>Repeat</source>
        <translation>Wiederholen</translation>
    </message>
</context>
<context>
    <name>DueFormat</name>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Morgen</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <extracomment>A due day within this year: %1 the month&apos;s abbreviation, %2 the day (&quot;Mar 5&quot;).</extracomment>
        <translation>%2. %1</translation>
    </message>
    <message>
        <source>%1 %2, %3</source>
        <extracomment>A due day: %1 the month&apos;s abbreviation, %2 the day, %3 the year (&quot;Mar 5, 2026&quot;).</extracomment>
        <translation>%2. %1 %3</translation>
    </message>
    <message>
        <source>Does not repeat</source>
        <translation>Keine Wiederholung</translation>
    </message>
</context>
<context>
    <name>ExportActionSheet</name>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Twiglore (.tree)</source>
        <translation>Twiglore (.tree)</translation>
    </message>
    <message>
        <source>OPML</source>
        <translation>OPML</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>Save to device</source>
        <translation>Auf dem Gerät speichern</translation>
    </message>
    <message>
        <source>Pick a folder and filename</source>
        <translation>Ordner und Dateinamen wählen</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Send via email, cloud, messaging…</source>
        <translation>Per E-Mail, Cloud, Messenger senden…</translation>
    </message>
</context>
<context>
    <name>ExportFlow</name>
    <message>
        <source>Import a tree</source>
        <translation>Einen Baum importieren</translation>
    </message>
    <message>
        <source>Twiglore export (*.tree *.json)</source>
        <translation>Twiglore-Export (*.tree *.json)</translation>
    </message>
    <message>
        <source>OPML outline (*.opml)</source>
        <translation>OPML-Gliederung (*.opml)</translation>
    </message>
    <message>
        <source>Cannot save to %1.</source>
        <translation>Speichern unter %1 nicht möglich.</translation>
    </message>
    <message>
        <source>Could not read selected file path.</source>
        <translation>Der Pfad der gewählten Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message numerus="yes">
        <source>Imported %n node(s).</source>
        <translation>
            <numerusform>%n Knoten importiert.</numerusform>
            <numerusform>%n Knoten importiert.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Imported %n node(s) under &quot;%1&quot;.</source>
        <translation>
            <numerusform>%n Knoten unter „%1“ importiert.</numerusform>
            <numerusform>%n Knoten unter „%1“ importiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Export failed: </source>
        <translation>Export fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Subtree exported.</source>
        <translation>Teilbaum exportiert.</translation>
    </message>
    <message>
        <source> It can&apos;t be undone: the undo history was cleared.</source>
        <translation> Das lässt sich nicht rückgängig machen: Der Verlauf zum Rückgängigmachen wurde geleert.</translation>
    </message>
    <message>
        <source> Control characters removed: %1.</source>
        <translation> Entfernte Steuerzeichen: %1.</translation>
    </message>
    <message>
        <source>Outlines (*.tree *.json *.opml *.md *.markdown *.txt)</source>
        <translation>Gliederungen (*.tree *.json *.opml *.md *.markdown *.txt)</translation>
    </message>
    <message>
        <source>Markdown or text (*.md *.markdown *.txt)</source>
        <translation>Markdown oder Text (*.md *.markdown *.txt)</translation>
    </message>
    <message>
        <source>Replace &quot;%1&quot;?</source>
        <translation>„%1“ ersetzen?</translation>
    </message>
    <message>
        <source>A file with this name is already in %1. Replacing it overwrites what it holds.</source>
        <translation>In %1 gibt es schon eine Datei mit diesem Namen. Wird sie ersetzt, wird ihr Inhalt überschrieben.</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
    <message>
        <source>Cannot save to %1: it is a folder.</source>
        <translation>Speichern unter %1 nicht möglich: Das ist ein Ordner.</translation>
    </message>
    <message>
        <source> The file is at %1.</source>
        <translation> Die Datei liegt unter %1.</translation>
    </message>
</context>
<context>
    <name>ExportShare</name>
    <message>
        <source>Twiglore export</source>
        <translation>Twiglore-Export</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Cannot show %1 in the file manager.</source>
        <translation>%1 kann nicht im Dateimanager gezeigt werden.</translation>
    </message>
    <message>
        <source>Not a file name: %1</source>
        <translation>Kein Dateiname: %1</translation>
    </message>
    <message>
        <source>Twiglore: %1</source>
        <translation>Twiglore: %1</translation>
    </message>
    <message>
        <source>There is no clipboard to copy %1 to.</source>
        <translation>Es gibt keine Zwischenablage, in die %1 kopiert werden kann.</translation>
    </message>
</context>
<context>
    <name>GoToDialog</name>
    <message>
        <source>Go to…</source>
        <translation>Gehe zu…</translation>
    </message>
    <message>
        <source>Part of a title…</source>
        <translation>Teil eines Titels…</translation>
    </message>
    <message>
        <source>Enter: show in the outline · Alt+Enter: open its page</source>
        <translation>Eingabe: in der Gliederung zeigen · Alt+Eingabe: Seite öffnen</translation>
    </message>
</context>
<context>
    <name>ImportErrorDialog</name>
    <message>
        <source>Import failed</source>
        <translation>Import fehlgeschlagen</translation>
    </message>
    <message>
        <source>This file couldn&apos;t be read as a Twiglore export. It may not be a valid .tree (or .json) file, or the contents are corrupted.

Details: %1</source>
        <translation>Diese Datei konnte nicht als Twiglore-Export gelesen werden. Vielleicht ist sie keine gültige .tree- (oder .json-)Datei, oder ihr Inhalt ist beschädigt.

Details: %1</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ImportModeSheet</name>
    <message>
        <source>How should this tree be imported?</source>
        <translation>Wie soll dieser Baum importiert werden?</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Zusammenführen</translation>
    </message>
    <message>
        <source>Add roots to top level alongside your existing tree</source>
        <translation>Wurzeln auf oberster Ebene neben Ihrem vorhandenen Baum hinzufügen</translation>
    </message>
    <message>
        <source>Insert under…</source>
        <translation>Einfügen unter…</translation>
    </message>
    <message>
        <source>Choose a node to insert beneath</source>
        <translation>Einen Knoten wählen, unter dem eingefügt wird</translation>
    </message>
    <message>
        <source>Replace all</source>
        <translation>Alles ersetzen</translation>
    </message>
    <message>
        <source>Delete everything you have now and replace it, also on every device that syncs with this one. What you have now goes to the Trash.</source>
        <translation>Alles Vorhandene löschen und ersetzen, auch auf jedem Gerät, das mit diesem synchronisiert. Das Vorhandene kommt in den Papierkorb.</translation>
    </message>
</context>
<context>
    <name>ImportReport</name>
    <message numerus="yes">
        <source>%n due date(s) could not be read and was left empty.</source>
        <translation>
            <numerusform>%n Fälligkeitsdatum konnte nicht gelesen werden und blieb leer.</numerusform>
            <numerusform>%n Fälligkeitsdaten konnten nicht gelesen werden und blieben leer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n creation or change time(s) could not be read; the time of the import was used.</source>
        <translation>
            <numerusform>%n Erstellungs- oder Änderungszeit konnte nicht gelesen werden; die Zeit des Imports wurde verwendet.</numerusform>
            <numerusform>%n Erstellungs- oder Änderungszeiten konnten nicht gelesen werden; die Zeit des Imports wurde verwendet.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n outline(s) of an unknown type was imported as a plain note.</source>
        <translation>
            <numerusform>%n Eintrag unbekannter Art wurde als einfache Notiz importiert.</numerusform>
            <numerusform>%n Einträge unbekannter Art wurden als einfache Notizen importiert.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KeyboardShortcutsPage</name>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
</context>
<context>
    <name>LicensesPage</name>
    <message>
        <source>Open source licenses</source>
        <translation>Open-Source-Lizenzen</translation>
    </message>
    <message>
        <source>Twiglore</source>
        <translation>Twiglore</translation>
    </message>
</context>
<context>
    <name>LinksSheet</name>
    <message>
        <source>Links in this note</source>
        <translation>Links in dieser Notiz</translation>
    </message>
</context>
<context>
    <name>Locale</name>
    <message>
        <source>en_US</source>
        <extracomment>The locale the program&apos;s numbers and dates follow in this language.</extracomment>
        <translation>de_DE</translation>
    </message>
</context>
<context>
    <name>LongWorkProgress</name>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Twiglore</source>
        <translation>Twiglore</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>Twiglore</source>
        <translation>Twiglore</translation>
    </message>
    <message>
        <source>Search (Ctrl+F)</source>
        <translation>Suchen (Strg+F)</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Aufgaben</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Mehr</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Sort roots…</source>
        <translation>Wurzeln sortieren…</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Ctrl+/</source>
        <translation>Strg+/</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Failed to load tree:
</source>
        <translation>Der Baum konnte nicht geladen werden:
</translation>
    </message>
    <message>
        <source>No notes yet</source>
        <translation>Noch keine Notizen</translation>
    </message>
    <message>
        <source>Tap the + button to create your first node.</source>
        <translation>Tippen Sie auf +, um Ihren ersten Knoten anzulegen.</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Gliederung</translation>
    </message>
    <message>
        <source>Tap a node to read or edit</source>
        <translation>Tippen Sie auf einen Knoten, um ihn zu lesen oder zu bearbeiten</translation>
    </message>
    <message>
        <source>The page editor could not be loaded.</source>
        <translation>Der Seiteneditor konnte nicht geladen werden.</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>New note (Ctrl+N; hold for quick capture, Ctrl+Shift+N)</source>
        <translation>Neue Notiz (Strg+N; halten für Schnellerfassung, Strg+Umschalt+N)</translation>
    </message>
    <message>
        <source>New task (Ctrl+T; hold for a checklist)</source>
        <translation>Neue Aufgabe (Strg+T; halten für eine Checkliste)</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Aufgabe</translation>
    </message>
    <message>
        <source>Choose parent</source>
        <translation>Elternknoten wählen</translation>
    </message>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
    <message>
        <source>Add as a root node</source>
        <translation>Als Wurzelknoten hinzufügen</translation>
    </message>
    <message>
        <source>New root task</source>
        <translation>Neue Wurzelaufgabe</translation>
    </message>
    <message>
        <source>New root note</source>
        <translation>Neue Wurzelnotiz</translation>
    </message>
    <message>
        <source>New note — where?</source>
        <translation>Neue Notiz — wohin?</translation>
    </message>
    <message>
        <source>New task — where?</source>
        <translation>Neue Aufgabe — wohin?</translation>
    </message>
    <message>
        <source>New checklist — where?</source>
        <translation>Neue Checkliste — wohin?</translation>
    </message>
    <message>
        <source>Capture failed: </source>
        <translation>Erfassen fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Added to Inbox</source>
        <translation>Zur Inbox hinzugefügt</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Rename node</source>
        <translation>Knoten umbenennen</translation>
    </message>
    <message>
        <source>Move failed: </source>
        <translation>Verschieben fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Moved %1 under %2</source>
        <translation>%1 unter %2 verschoben</translation>
    </message>
    <message>
        <source>Moved %1 to top level</source>
        <translation>%1 auf die oberste Ebene verschoben</translation>
    </message>
    <message>
        <source>Deleted %1</source>
        <translation>%1 gelöscht</translation>
    </message>
    <message>
        <source>paste of %1 rows</source>
        <translation>Einfügen von %1 Zeilen</translation>
    </message>
    <message numerus="yes">
        <source>Pasted %n node(s).</source>
        <translation>
            <numerusform>%n Knoten eingefügt.</numerusform>
            <numerusform>%n Knoten eingefügt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Moved %1</source>
        <translation>%1 verschoben</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Delete node?</source>
        <translation>Knoten löschen?</translation>
    </message>
    <message>
        <source>%1 and any descendants will go to the Trash.</source>
        <translation>%1 und alle Nachfahren kommen in den Papierkorb.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>New task in %1</source>
        <translation>Neue Aufgabe in %1</translation>
    </message>
    <message>
        <source>New note in %1</source>
        <translation>Neue Notiz in %1</translation>
    </message>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Copy failed: </source>
        <translation>Kopieren fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Cut %1</source>
        <translation>%1 ausgeschnitten</translation>
    </message>
    <message>
        <source>Hide completed</source>
        <translation>Erledigte ausblenden</translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translation>Alle zuklappen</translation>
    </message>
    <message>
        <source>Expand to level 2</source>
        <translation>Bis Ebene 2 aufklappen</translation>
    </message>
    <message>
        <source>Expand to level 3</source>
        <translation>Bis Ebene 3 aufklappen</translation>
    </message>
    <message>
        <source>Expand all</source>
        <translation>Alle aufklappen</translation>
    </message>
    <message>
        <source>Nothing in here yet</source>
        <translation>Hier ist noch nichts</translation>
    </message>
    <message>
        <source>Insert adds a row here; Alt+Left zooms out.</source>
        <translation>Einfg legt hier eine Zeile an; Alt+Links zoomt heraus.</translation>
    </message>
    <message>
        <source>All notes</source>
        <translation>Alle Notizen</translation>
    </message>
    <message numerus="yes">
        <source>%n row(s)</source>
        <translation>
            <numerusform>%n Zeile</numerusform>
            <numerusform>%n Zeilen</numerusform>
        </translation>
    </message>
    <message>
        <source>Delete %1?</source>
        <translation>%1 löschen?</translation>
    </message>
</context>
<context>
    <name>MarkdownReader</name>
    <message>
        <source>Not a text file: it holds binary data.</source>
        <translation>Keine Textdatei: Sie enthält Binärdaten.</translation>
    </message>
</context>
<context>
    <name>Month</name>
    <message>
        <source>Jan</source>
        <translation>Jan</translation>
    </message>
    <message>
        <source>Feb</source>
        <translation>Feb</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>Mär</translation>
    </message>
    <message>
        <source>Apr</source>
        <translation>Apr</translation>
    </message>
    <message>
        <source>May</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>Jun</source>
        <translation>Jun</translation>
    </message>
    <message>
        <source>Jul</source>
        <translation>Jul</translation>
    </message>
    <message>
        <source>Aug</source>
        <translation>Aug</translation>
    </message>
    <message>
        <source>Sep</source>
        <translation>Sep</translation>
    </message>
    <message>
        <source>Oct</source>
        <translation>Okt</translation>
    </message>
    <message>
        <source>Nov</source>
        <translation>Nov</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>Dez</translation>
    </message>
</context>
<context>
    <name>MovePicker</name>
    <message>
        <source>Move &quot;%1&quot;</source>
        <translation>„%1“ verschieben</translation>
    </message>
    <message>
        <source>Pick a node</source>
        <translation>Einen Knoten wählen</translation>
    </message>
    <message>
        <source>Make this a root node</source>
        <translation>Zum Wurzelknoten machen</translation>
    </message>
    <message>
        <source>Already at the top</source>
        <translation>Schon auf oberster Ebene</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
</context>
<context>
    <name>MovePickerScreen</name>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>Zuklappen</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>Aufklappen</translation>
    </message>
    <message>
        <source>Titles containing &quot;%1&quot; (Esc shows all)</source>
        <translation>Titel mit &quot;%1&quot; (Esc zeigt alle)</translation>
    </message>
    <message>
        <source>Type to find a node by name</source>
        <translation>Tippen, um einen Knoten nach Namen zu finden</translation>
    </message>
</context>
<context>
    <name>NodeMenuSheet</name>
    <message>
        <source>Add Note</source>
        <translation>Notiz hinzufügen</translation>
    </message>
    <message>
        <source>Add Task</source>
        <translation>Aufgabe hinzufügen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Move to…</source>
        <translation>Verschieben nach…</translation>
    </message>
    <message>
        <source>Sort children…</source>
        <translation>Kinder sortieren…</translation>
    </message>
    <message>
        <source>Export subtree…</source>
        <translation>Teilbaum exportieren…</translation>
    </message>
    <message>
        <source>Import subtree…</source>
        <translation>Teilbaum importieren…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Hineinzoomen</translation>
    </message>
    <message>
        <source>Show only this branch (Alt+Right)</source>
        <translation>Nur diesen Zweig zeigen (Alt+Rechts)</translation>
    </message>
</context>
<context>
    <name>OpenExportDialog</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation>Einen Ordner nach oben</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>No files of this kind here</source>
        <translation>Hier gibt es keine Dateien dieser Art</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Zeigen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>OpenLinkDialog</name>
    <message>
        <source>Open link?</source>
        <translation>Link öffnen?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>OpmlReader</name>
    <message>
        <source>Line %1, column %2: %3</source>
        <translation>Zeile %1, Spalte %2: %3</translation>
    </message>
    <message>
        <source>OPML files with a DOCTYPE are not accepted.</source>
        <translation>OPML-Dateien mit DOCTYPE werden nicht angenommen.</translation>
    </message>
    <message>
        <source>Entity &quot;%1&quot; is not defined.</source>
        <translation>Die Entität „%1“ ist nicht definiert.</translation>
    </message>
    <message>
        <source>Not an OPML file: the root element is &lt;%1&gt;.</source>
        <translation>Keine OPML-Datei: Das Wurzelelement ist &lt;%1&gt;.</translation>
    </message>
    <message>
        <source>Not an OPML file: it has no &lt;body&gt;.</source>
        <translation>Keine OPML-Datei: Sie hat kein &lt;body&gt;.</translation>
    </message>
</context>
<context>
    <name>PageEditor</name>
    <message>
        <source>Add due date</source>
        <translation>Fälligkeit hinzufügen</translation>
    </message>
    <message>
        <source>Due %1</source>
        <translation>Fällig %1</translation>
    </message>
    <message>
        <source>Open link</source>
        <translation>Link öffnen</translation>
    </message>
    <message>
        <source>Links (%1)</source>
        <translation>Links (%1)</translation>
    </message>
    <message>
        <source>Could not open %1</source>
        <translation>%1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>A title cannot be empty.</source>
        <translation>Der Titel darf nicht leer sein.</translation>
    </message>
    <message>
        <source>%1 · %2</source>
        <extracomment>The due chip of a repeating task: %1 the due day (&quot;Due Mar 5, 2027&quot;), %2 its schedule.</extracomment>
        <translation>%1 · %2</translation>
    </message>
</context>
<context>
    <name>PageEditorScreen</name>
    <message>
        <source>This note was deleted on another device.</source>
        <translation>Diese Notiz wurde auf einem anderen Gerät gelöscht.</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
</context>
<context>
    <name>PageEditorView</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>Convert back to note</source>
        <translation>Zurück in eine Notiz umwandeln</translation>
    </message>
    <message>
        <source>Convert to task</source>
        <translation>In eine Aufgabe umwandeln</translation>
    </message>
    <message>
        <source>Switch to plain text</source>
        <translation>Zu reinem Text wechseln</translation>
    </message>
    <message>
        <source>Switch to code (monospace)</source>
        <translation>Zu Code wechseln (Festbreitenschrift)</translation>
    </message>
    <message>
        <source>Clear due date</source>
        <translation>Fälligkeit entfernen</translation>
    </message>
    <message>
        <source>paste or type code…</source>
        <translation>Code einfügen oder tippen…</translation>
    </message>
    <message>
        <source>Start writing…</source>
        <translation>Schreiben Sie los…</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Mark incomplete</source>
        <translation>Als offen markieren</translation>
    </message>
    <message>
        <source>Mark complete</source>
        <translation>Als erledigt markieren</translation>
    </message>
</context>
<context>
    <name>PageHistory</name>
    <message>
        <source>edit</source>
        <translation>Bearbeitung</translation>
    </message>
    <message>
        <source>while typing</source>
        <translation>beim Schreiben</translation>
    </message>
    <message>
        <source>another device</source>
        <translation>anderes Gerät</translation>
    </message>
    <message>
        <source>merge</source>
        <translation>Zusammenführung</translation>
    </message>
    <message>
        <source>Replace all</source>
        <translation>Alles ersetzen</translation>
    </message>
    <message>
        <source>import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>restore</source>
        <translation>Wiederherstellung</translation>
    </message>
    <message>
        <source>Restored the version of %1</source>
        <translation>Version vom %1 wiederhergestellt</translation>
    </message>
</context>
<context>
    <name>PageHistoryPage</name>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Restore this version</source>
        <translation>Diese Version wiederherstellen</translation>
    </message>
    <message>
        <source>No earlier versions yet.</source>
        <translation>Noch keine früheren Versionen.</translation>
    </message>
</context>
<context>
    <name>Progress</name>
    <message>
        <source>Importing %1 of %2 nodes…</source>
        <translation>Importiere %1 von %2 Knoten…</translation>
    </message>
    <message>
        <source>Exporting %1 of %2 nodes…</source>
        <translation>Exportiere %1 von %2 Knoten…</translation>
    </message>
    <message>
        <source>Indexing for search %1 of %2 nodes…</source>
        <translation>Indiziere für die Suche %1 von %2 Knoten…</translation>
    </message>
    <message>
        <source>Downloading %1 of %2 nodes…</source>
        <translation>Lade %1 von %2 Knoten herunter…</translation>
    </message>
    <message>
        <source>Receiving %1 of %2 nodes…</source>
        <translation>Empfange %1 von %2 Knoten…</translation>
    </message>
</context>
<context>
    <name>QuickCaptureDialog</name>
    <message>
        <source>Quick capture</source>
        <translation>Schnellerfassung</translation>
    </message>
    <message>
        <source>Drop a thought into Inbox…</source>
        <translation>Einen Gedanken in die Inbox legen…</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Aufgabe</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>Recurrence</name>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>The repeat rule is empty.</source>
        <translation>Die Wiederholungsregel ist leer.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a part of a repeat rule.</source>
        <translation>„%1“ ist kein Teil einer Wiederholungsregel.</translation>
    </message>
    <message>
        <source>A task repeats daily, weekly, monthly or yearly, not &quot;%1&quot;.</source>
        <translation>Eine Aufgabe wiederholt sich täglich, wöchentlich, monatlich oder jährlich, nicht „%1“.</translation>
    </message>
    <message>
        <source>The interval must be a whole number from 1 to 999.</source>
        <translation>Der Abstand muss eine ganze Zahl von 1 bis 999 sein.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a weekday (MO, TU, WE, TH, FR, SA, SU).</source>
        <translation>„%1“ ist kein Wochentag (MO, TU, WE, TH, FR, SA, SU).</translation>
    </message>
    <message>
        <source>The day of the month must be from 1 to 31.</source>
        <translation>Der Tag des Monats muss zwischen 1 und 31 liegen.</translation>
    </message>
    <message>
        <source>The repeat rule needs FREQ (DAILY, WEEKLY, MONTHLY or YEARLY).</source>
        <translation>Die Wiederholungsregel braucht FREQ (DAILY, WEEKLY, MONTHLY oder YEARLY).</translation>
    </message>
    <message>
        <source>Weekdays (BYDAY) go only with a weekly rule.</source>
        <translation>Wochentage (BYDAY) gibt es nur bei einer wöchentlichen Regel.</translation>
    </message>
    <message>
        <source>A day of the month (BYMONTHDAY) goes only with a monthly rule.</source>
        <translation>Ein Tag des Monats (BYMONTHDAY) gibt es nur bei einer monatlichen Regel.</translation>
    </message>
    <message>
        <source>Every day</source>
        <translation>Jeden Tag</translation>
    </message>
    <message numerus="yes">
        <source>Every %n days</source>
        <translation>
            <numerusform>Jeden Tag</numerusform>
            <numerusform>Alle %n Tage</numerusform>
        </translation>
    </message>
    <message>
        <source>Every weekday</source>
        <translation>Jeden Werktag</translation>
    </message>
    <message>
        <source>Every week</source>
        <translation>Jede Woche</translation>
    </message>
    <message numerus="yes">
        <source>Every %n weeks</source>
        <translation>
            <numerusform>Jede Woche</numerusform>
            <numerusform>Alle %n Wochen</numerusform>
        </translation>
    </message>
    <message>
        <source>Every week on %1</source>
        <translation>Jede Woche am %1</translation>
    </message>
    <message numerus="yes">
        <source>Every %n weeks on %1</source>
        <translation>
            <numerusform>Jede Woche am %1</numerusform>
            <numerusform>Alle %n Wochen am %1</numerusform>
        </translation>
    </message>
    <message>
        <source>Every month on day %1</source>
        <translation>Jeden Monat am %1.</translation>
    </message>
    <message numerus="yes">
        <source>Every %n months on day %1</source>
        <translation>
            <numerusform>Jeden Monat am %1.</numerusform>
            <numerusform>Alle %n Monate am %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Every year</source>
        <translation>Jedes Jahr</translation>
    </message>
    <message numerus="yes">
        <source>Every %n years</source>
        <translation>
            <numerusform>Jedes Jahr</numerusform>
            <numerusform>Alle %n Jahre</numerusform>
        </translation>
    </message>
    <message>
        <source>Every year on %1</source>
        <translation>Jedes Jahr am %1</translation>
    </message>
    <message numerus="yes">
        <source>Every %n years on %1</source>
        <translation>
            <numerusform>Jedes Jahr am %1</numerusform>
            <numerusform>Alle %n Jahre am %1</numerusform>
        </translation>
    </message>
    <message>
        <source>↻ daily</source>
        <translation>↻ täglich</translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n days</source>
        <translation>
            <numerusform>↻ täglich</numerusform>
            <numerusform>↻ alle %n Tage</numerusform>
        </translation>
    </message>
    <message>
        <source>↻ weekly</source>
        <translation>↻ wöchentlich</translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n weeks</source>
        <translation>
            <numerusform>↻ wöchentlich</numerusform>
            <numerusform>↻ alle %n Wochen</numerusform>
        </translation>
    </message>
    <message>
        <source>↻ monthly</source>
        <translation>↻ monatlich</translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n months</source>
        <translation>
            <numerusform>↻ monatlich</numerusform>
            <numerusform>↻ alle %n Monate</numerusform>
        </translation>
    </message>
    <message>
        <source>↻ yearly</source>
        <translation>↻ jährlich</translation>
    </message>
    <message numerus="yes">
        <source>↻ every %n years</source>
        <translation>
            <numerusform>↻ jährlich</numerusform>
            <numerusform>↻ alle %n Jahre</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RestoreBackupSheet</name>
    <message>
        <source>Restore from backup</source>
        <translation>Aus Sicherung wiederherstellen</translation>
    </message>
</context>
<context>
    <name>SaveExportDialog</name>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Up one folder</source>
        <translation>Einen Ordner nach oben</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>No files of this kind here</source>
        <translation>Hier gibt es keine Dateien dieser Art</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ScreenFlows</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message numerus="yes">
        <source>%n match(es)</source>
        <translation>
            <numerusform>%n Treffer</numerusform>
            <numerusform>%n Treffer</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SearchScreen</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Search notes…</source>
        <translation>Notizen durchsuchen…</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Show in outline</source>
        <translation>In der Gliederung zeigen</translation>
    </message>
    <message>
        <source>Search across every note title and content.</source>
        <translation>Durchsucht die Titel und Inhalte aller Notizen.</translation>
    </message>
    <message>
        <source>No matches for &quot;%1&quot;.</source>
        <translation>Keine Treffer für „%1“.</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>Design</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Hell</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Dunkel</translation>
    </message>
    <message>
        <source>System</source>
        <translation>System</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Klein</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Groß</translation>
    </message>
    <message>
        <source>Split view in landscape</source>
        <translation>Geteilte Ansicht im Querformat</translation>
    </message>
    <message>
        <source>Show the editor on the right when the device is in landscape. Portrait keeps the previous full-screen behavior.</source>
        <translation>Zeigt den Editor im Querformat rechts. Im Hochformat bleibt die bisherige Vollbildansicht.</translation>
    </message>
    <message>
        <source>Compact rows</source>
        <translation>Kompakte Zeilen</translation>
    </message>
    <message>
        <source>Lower outline rows and narrower indents, to see more of the tree at once.</source>
        <translation>Niedrigere Zeilen und schmalere Einzüge, um mehr vom Baum auf einmal zu sehen.</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>Editor</translation>
    </message>
    <message>
        <source>Hyperlinks</source>
        <translation>Hyperlinks</translation>
    </message>
    <message>
        <source>Underline URLs in note content and show a links button to open them. You&apos;ll be asked to confirm before each link opens.</source>
        <translation>URLs im Notizinhalt unterstreichen und eine Link-Schaltfläche zum Öffnen zeigen. Vor jedem Öffnen werden Sie um Bestätigung gebeten.</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Daten</translation>
    </message>
    <message>
        <source>Export all data</source>
        <translation>Alle Daten exportieren</translation>
    </message>
    <message>
        <source>Save the entire tree as JSON</source>
        <translation>Den ganzen Baum als JSON speichern</translation>
    </message>
    <message>
        <source>Import data</source>
        <translation>Daten importieren</translation>
    </message>
    <message>
        <source>Load a tree from a JSON file</source>
        <translation>Einen Baum aus einer JSON-Datei laden</translation>
    </message>
    <message>
        <source>Restore from backup…</source>
        <translation>Aus Sicherung wiederherstellen…</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchronisierung</translation>
    </message>
    <message>
        <source>Cloud sync is not configured.</source>
        <translation>Cloud-Synchronisierung ist nicht eingerichtet.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Twiglore</source>
        <translation>Twiglore</translation>
    </message>
    <message>
        <source>Copyright © 2026 the Twiglore authors</source>
        <translation>Copyright © 2026 die Twiglore-Autoren</translation>
    </message>
    <message>
        <source>Open source licenses</source>
        <translation>Open-Source-Lizenzen</translation>
    </message>
    <message>
        <source>Third-party packages used by this app</source>
        <translation>Pakete von Dritten, die diese App verwendet</translation>
    </message>
    <message>
        <source>Insert under</source>
        <translation>Einfügen unter</translation>
    </message>
    <message>
        <source>Top level</source>
        <translation>Oberste Ebene</translation>
    </message>
    <message>
        <source>Add as new root nodes</source>
        <translation>Als neue Wurzelknoten hinzufügen</translation>
    </message>
    <message>
        <source>dddd, MMMM d, yyyy</source>
        <extracomment>A backup&apos;s day in QLocale&apos;s date format (&quot;Monday, March 2, 2026&quot;).</extracomment>
        <translation>dddd, d. MMMM yyyy</translation>
    </message>
    <message>
        <source>Cannot be read</source>
        <translation>Nicht lesbar</translation>
    </message>
    <message numerus="yes">
        <source>%n node(s)</source>
        <translation>
            <numerusform>%n Knoten</numerusform>
            <numerusform>%n Knoten</numerusform>
        </translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>No backups yet.</source>
        <translation>Noch keine Sicherungen.</translation>
    </message>
    <message>
        <source>Restore this backup?</source>
        <translation>Sicherung wiederherstellen?</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Restored the backup of %1.</source>
        <translation>Die Sicherung vom %1 wurde wiederhergestellt.</translation>
    </message>
    <message>
        <source>Restore failed: </source>
        <translation>Wiederherstellen fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Export failed: </source>
        <translation>Export fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Export complete.</source>
        <translation>Export abgeschlossen.</translation>
    </message>
    <message>
        <source>Back up now</source>
        <translation>Jetzt sichern</translation>
    </message>
    <message>
        <source>Keep a copy of the whole tree as it is now</source>
        <translation>Eine Kopie des ganzen Baums in seinem jetzigen Stand behalten</translation>
    </message>
    <message>
        <source>Go back to a copy: every one of the last seven days, one a week before that</source>
        <translation>Zu einer Kopie zurückkehren: jede der letzten sieben Tage, davor eine pro Woche</translation>
    </message>
    <message>
        <source>Your whole tree will be replaced by the copy of %1 (%2). The tree you have now is kept as a backup of its own.</source>
        <translation>Ihr ganzer Baum wird durch die Kopie vom %1 (%2) ersetzt. Der jetzige Baum wird als eigene Sicherung aufbewahrt.</translation>
    </message>
    <message>
        <source>Backed up: %1</source>
        <translation>Gesichert: %1</translation>
    </message>
    <message>
        <source>Backup failed: </source>
        <translation>Sicherung fehlgeschlagen: </translation>
    </message>
    <message>
        <source>No sound backup to restore.</source>
        <translation>Keine intakte Sicherung zum Wiederherstellen.</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Aufgaben</translation>
    </message>
    <message>
        <source>Daily reminder</source>
        <translation>Tägliche Erinnerung</translation>
    </message>
    <message>
        <source>On a day with tasks due, a notification at the time below lists them and says how many are overdue.</source>
        <translation>An Tagen mit fälligen Aufgaben nennt eine Benachrichtigung zur unten gewählten Zeit diese Aufgaben und wie viele überfällig sind.</translation>
    </message>
    <message>
        <source>Reminder time (HH:MM)</source>
        <translation>Uhrzeit der Erinnerung (HH:MM)</translation>
    </message>
</context>
<context>
    <name>SharedFileSheet</name>
    <message>
        <source>Saved as %1</source>
        <translation>Gespeichert als %1</translation>
    </message>
    <message>
        <source>Show in the file manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Drag it from there into a mail, a chat or a cloud folder</source>
        <translation>Von dort in eine E-Mail, einen Chat oder einen Cloud-Ordner ziehen</translation>
    </message>
    <message>
        <source>Copy the file</source>
        <translation>Datei kopieren</translation>
    </message>
    <message>
        <source>Paste it into a mail, a chat or a folder</source>
        <translation>In eine E-Mail, einen Chat oder einen Ordner einfügen</translation>
    </message>
</context>
<context>
    <name>Shortcuts</name>
    <message>
        <source>Up / Down</source>
        <translation>Hoch / Runter</translation>
    </message>
    <message>
        <source>Previous / next row</source>
        <translation>Vorige / nächste Zeile</translation>
    </message>
    <message>
        <source>Home / End</source>
        <translation>Pos1 / Ende</translation>
    </message>
    <message>
        <source>First / last row</source>
        <translation>Erste / letzte Zeile</translation>
    </message>
    <message>
        <source>Page Up / Page Down</source>
        <translation>Bild auf / Bild ab</translation>
    </message>
    <message>
        <source>One screenful up / down</source>
        <translation>Eine Bildschirmseite hoch / runter</translation>
    </message>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Expand, or go to the first child</source>
        <translation>Aufklappen oder zum ersten Kind gehen</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Collapse, or go to the parent</source>
        <translation>Zuklappen oder zum Elternknoten gehen</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Tick or untick a task</source>
        <translation>Eine Aufgabe abhaken oder wieder öffnen</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Entf</translation>
    </message>
    <message>
        <source>Delete (asks first)</source>
        <translation>Löschen (fragt vorher)</translation>
    </message>
    <message>
        <source>Menu or Shift+F10</source>
        <translation>Menü oder Umschalt+F10</translation>
    </message>
    <message>
        <source>Node menu</source>
        <translation>Knotenmenü</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Up / Down (Alt+Shift+Up / Down)</source>
        <translation>Strg+Umschalt+Hoch / Runter (Alt+Umschalt+Hoch / Runter)</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Make it the last child of the row above</source>
        <translation>Zum letzten Kind der Zeile darüber machen</translation>
    </message>
    <message>
        <source>Shift+Tab</source>
        <translation>Umschalt+Tab</translation>
    </message>
    <message>
        <source>Make it the next sibling of its parent</source>
        <translation>Zum nächsten Geschwister des Elternknotens machen</translation>
    </message>
    <message>
        <source>Alt+Enter or Insert</source>
        <translation>Alt+Eingabe oder Einfg</translation>
    </message>
    <message>
        <source>While typing a title: Enter</source>
        <translation>Beim Tippen eines Titels: Eingabe</translation>
    </message>
    <message>
        <source>Save and start the next row</source>
        <translation>Speichern und die nächste Zeile beginnen</translation>
    </message>
    <message>
        <source>While typing a title: Tab / Shift+Tab</source>
        <translation>Beim Tippen eines Titels: Tab / Umschalt+Tab</translation>
    </message>
    <message>
        <source>Indent / outdent the row</source>
        <translation>Die Zeile einrücken / ausrücken</translation>
    </message>
    <message>
        <source>While typing a title: Up / Down</source>
        <translation>Beim Tippen eines Titels: Hoch / Runter</translation>
    </message>
    <message>
        <source>Save and edit the row above / below</source>
        <translation>Speichern und die Zeile darüber / darunter bearbeiten</translation>
    </message>
    <message>
        <source>While typing a title: Escape</source>
        <translation>Beim Tippen eines Titels: Esc</translation>
    </message>
    <message>
        <source>While typing a title: Backspace in an empty new row</source>
        <translation>Beim Tippen eines Titels: Rücktaste in einer leeren neuen Zeile</translation>
    </message>
    <message>
        <source>Remove it and edit the row above</source>
        <translation>Sie entfernen und die Zeile darüber bearbeiten</translation>
    </message>
    <message>
        <source>Ctrl+V</source>
        <translation>Strg+V</translation>
    </message>
    <message>
        <source>Paste lines as rows below</source>
        <translation>Zeilen als neue Zeilen darunter einfügen</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Strg+Z</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Z or Ctrl+Y</source>
        <translation>Strg+Umschalt+Z oder Strg+Y</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Ctrl+N</source>
        <translation>Strg+N</translation>
    </message>
    <message>
        <source>New note</source>
        <translation>Neue Notiz</translation>
    </message>
    <message>
        <source>Ctrl+T</source>
        <translation>Strg+T</translation>
    </message>
    <message>
        <source>New task</source>
        <translation>Neue Aufgabe</translation>
    </message>
    <message>
        <source>Ctrl+Shift+N</source>
        <translation>Strg+Umschalt+N</translation>
    </message>
    <message>
        <source>Quick capture</source>
        <translation>Schnellerfassung</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Strg+F</translation>
    </message>
    <message>
        <source>Ctrl+K</source>
        <translation>Strg+K</translation>
    </message>
    <message>
        <source>Go to a node by name (Enter: its row, Alt+Enter: its page)</source>
        <translation>Zu einem Knoten nach Namen springen (Eingabe: seine Zeile, Alt+Eingabe: seine Seite)</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Ctrl+/</source>
        <translation>Strg+/</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Rename in place (Enter saves, Escape cancels)</source>
        <translation>An Ort und Stelle umbenennen (Eingabe speichert, Esc bricht ab)</translation>
    </message>
    <message>
        <source>New row below, typed in place (on an expanded parent: its first child)</source>
        <translation>Neue Zeile darunter, direkt getippt (bei einem aufgeklappten Elternknoten: sein erstes Kind)</translation>
    </message>
    <message>
        <source>Stop typing (a new row keeps what was typed, a rename with F2 is cancelled)</source>
        <translation>Tippen beenden (eine neue Zeile behält das Getippte, ein Umbenennen mit F2 wird abgebrochen)</translation>
    </message>
    <message>
        <source>While typing a title: Ctrl+V with several lines</source>
        <translation>Beim Tippen eines Titels: Strg+V mit mehreren Zeilen</translation>
    </message>
    <message>
        <source>Paste them as rows below</source>
        <translation>Als Zeilen darunter einfügen</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Strg+C</translation>
    </message>
    <message>
        <source>Copy the row with its branch (as an indented list and as OPML)</source>
        <translation>Die Zeile mit ihrem Zweig kopieren (als eingerückte Liste und als OPML)</translation>
    </message>
    <message>
        <source>Ctrl+X</source>
        <translation>Strg+X</translation>
    </message>
    <message>
        <source>Cut the row with its branch</source>
        <translation>Die Zeile mit ihrem Zweig ausschneiden</translation>
    </message>
    <message>
        <source>Move among siblings; at either end, on into the neighbouring branch</source>
        <translation>Unter Geschwistern verschieben; an beiden Enden weiter in den benachbarten Zweig</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Ctrl+Enter</source>
        <translation>Strg+Eingabe</translation>
    </message>
    <message>
        <source>Tick or untick a task; a note becomes a done task</source>
        <translation>Aufgabe abhaken oder wieder öffnen; eine Notiz wird zur erledigten Aufgabe</translation>
    </message>
    <message>
        <source>Open the page (beside the outline: with the keyboard in it)</source>
        <translation>Seite öffnen (neben der Gliederung: mit der Tastatur darin)</translation>
    </message>
    <message>
        <source>F6</source>
        <translation>F6</translation>
    </message>
    <message>
        <source>With the page beside the outline: the keyboard to the page and back</source>
        <translation>Mit der Seite neben der Gliederung: Tastatur zur Seite und zurück</translation>
    </message>
    <message>
        <source>In the page beside the outline: Escape</source>
        <translation>In der Seite neben der Gliederung: Esc</translation>
    </message>
    <message>
        <source>Back to the outline</source>
        <translation>Zurück zur Gliederung</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Left or Ctrl+1</source>
        <translation>Strg+Umschalt+Links oder Strg+1</translation>
    </message>
    <message>
        <source>Collapse all</source>
        <translation>Alle zuklappen</translation>
    </message>
    <message>
        <source>Ctrl+2 / Ctrl+3</source>
        <translation>Strg+2 / Strg+3</translation>
    </message>
    <message>
        <source>Expand to level 2 / 3</source>
        <translation>Bis Ebene 2 / 3 aufklappen</translation>
    </message>
    <message>
        <source>Ctrl+Shift+Right</source>
        <translation>Strg+Umschalt+Rechts</translation>
    </message>
    <message>
        <source>Expand all</source>
        <translation>Alle aufklappen</translation>
    </message>
    <message>
        <source>Alt+Right</source>
        <translation>Alt+Rechts</translation>
    </message>
    <message>
        <source>Zoom into the row: only its branch shows</source>
        <translation>In die Zeile zoomen: nur ihr Zweig ist zu sehen</translation>
    </message>
    <message>
        <source>Alt+Left</source>
        <translation>Alt+Links</translation>
    </message>
    <message>
        <source>Zoom out one level</source>
        <translation>Eine Ebene herauszoomen</translation>
    </message>
    <message>
        <source>Shift+Up / Down or Shift+click</source>
        <translation>Umschalt+Hoch / Runter oder Umschalt+Klick</translation>
    </message>
    <message>
        <source>Select sibling rows: keys act on all</source>
        <translation>Geschwisterzeilen auswählen: Tasten wirken auf alle</translation>
    </message>
    <message>
        <source>Escape or a plain arrow</source>
        <translation>Escape oder eine Pfeiltaste allein</translation>
    </message>
    <message>
        <source>Clear the selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
</context>
<context>
    <name>SortMode</name>
    <message>
        <source>Title A → Z</source>
        <translation>Titel A → Z</translation>
    </message>
    <message>
        <source>Oldest first</source>
        <translation>Älteste zuerst</translation>
    </message>
    <message>
        <source>Newest first</source>
        <translation>Neueste zuerst</translation>
    </message>
</context>
<context>
    <name>SortModeSheet</name>
    <message>
        <source>Sort by</source>
        <translation>Sortieren nach</translation>
    </message>
    <message>
        <source>Title A → Z</source>
        <translation>Titel A → Z</translation>
    </message>
    <message>
        <source>Oldest first</source>
        <translation>Älteste zuerst</translation>
    </message>
    <message>
        <source>Newest first</source>
        <translation>Neueste zuerst</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Twiglore could not open its database.</source>
        <translation>Twiglore konnte seine Datenbank nicht öffnen.</translation>
    </message>
    <message>
        <source>%1

The file was left unchanged: %2</source>
        <translation>%1

Die Datei blieb unverändert: %2</translation>
    </message>
    <message>
        <source>Twiglore could not start cloud sync.</source>
        <translation>Twiglore konnte die Cloud-Synchronisierung nicht starten.</translation>
    </message>
    <message>
        <source>Close it first, or start Twiglore with another data folder.

Data folder: %1</source>
        <translation>Schließen Sie es zuerst, oder starten Sie Twiglore mit einem anderen Datenordner.

Datenordner: %1</translation>
    </message>
    <message>
        <source>Twiglore is already running with this data folder.</source>
        <translation>Twiglore läuft bereits mit diesem Datenordner.</translation>
    </message>
</context>
<context>
    <name>StartupError</name>
    <message>
        <source>Twiglore</source>
        <translation>Twiglore</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>SyncManager</name>
    <message>
        <source>Signed out: no keychain keeps the sign-in</source>
        <translation>Abgemeldet: kein Schlüsselbund bewahrt die Anmeldung auf</translation>
    </message>
    <message>
        <source>Signed out of cloud sync</source>
        <translation>Von der Cloud-Synchronisierung abgemeldet</translation>
    </message>
    <message>
        <source>Sync is failing: %1</source>
        <translation>Synchronisierung schlägt fehl: %1</translation>
    </message>
    <message>
        <source>Offline: %1</source>
        <translation>Offline: %1</translation>
    </message>
    <message>
        <source>Both versions of a passage in &quot;%1&quot; were kept.</source>
        <translation>Beide Fassungen eines Abschnitts in „%1“ wurden behalten.</translation>
    </message>
    <message>
        <source>The account changed while its notes were being fetched.</source>
        <translation>Das Konto hat sich geändert, während seine Notizen abgerufen wurden.</translation>
    </message>
</context>
<context>
    <name>SyncServer</name>
    <message>
        <source>The live connection to the sync server was lost; reconnecting.</source>
        <translation>Die Live-Verbindung zum Sync-Server ist abgebrochen; sie wird neu aufgebaut.</translation>
    </message>
    <message>
        <source>The sync server answered with status %1.</source>
        <translation>Der Sync-Server antwortete mit Status %1.</translation>
    </message>
    <message>
        <source>the connection was refused</source>
        <translation>die Verbindung wurde abgelehnt</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>der Server hat die Verbindung geschlossen</translation>
    </message>
    <message>
        <source>the server&apos;s name could not be resolved</source>
        <translation>der Name des Servers konnte nicht aufgelöst werden</translation>
    </message>
    <message>
        <source>the request timed out</source>
        <translation>die Anfrage hat zu lange gedauert</translation>
    </message>
    <message>
        <source>the secure connection failed (certificate not trusted or TLS error)</source>
        <translation>die sichere Verbindung ist fehlgeschlagen (Zertifikat nicht vertrauenswürdig oder TLS-Fehler)</translation>
    </message>
    <message>
        <source>the network is not available</source>
        <translation>das Netzwerk ist nicht verfügbar</translation>
    </message>
    <message>
        <source>the proxy failed</source>
        <translation>der Proxy ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>Netzwerkfehler %1</translation>
    </message>
    <message>
        <source>Could not reach the sync server: %1.</source>
        <translation>Der Sync-Server ist nicht erreichbar: %1.</translation>
    </message>
    <message>
        <source>Invalid login credentials</source>
        <translation>E-Mail-Adresse oder Passwort ist falsch.</translation>
    </message>
    <message>
        <source>User already registered</source>
        <translation>Für diese E-Mail-Adresse gibt es schon ein Konto.</translation>
    </message>
    <message>
        <source>The password is too weak: use a longer one.</source>
        <translation>Das Passwort ist zu schwach: Wählen Sie ein längeres.</translation>
    </message>
    <message>
        <source>Too many attempts. Wait a few minutes, then try again.</source>
        <translation>Zu viele Versuche. Warten Sie ein paar Minuten und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>The request was stopped before the sync server answered.</source>
        <translation>Die Anfrage wurde beendet, bevor der Sync-Server geantwortet hat.</translation>
    </message>
    <message>
        <source>Could not reach the sync server: the connection was closed before it answered.</source>
        <translation>Der Sync-Server ist nicht erreichbar: Die Verbindung wurde geschlossen, bevor er geantwortet hat.</translation>
    </message>
    <message>
        <source>Signed out while syncing.</source>
        <translation>Während der Synchronisierung abgemeldet.</translation>
    </message>
</context>
<context>
    <name>SyncSignInForm</name>
    <message>
        <source>Sync this device with Twiglore Cloud.</source>
        <translation>Dieses Gerät mit Twiglore Cloud synchronisieren.</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Code from the email</source>
        <translation>Code aus der E-Mail</translation>
    </message>
    <message>
        <source>New password</source>
        <translation>Neues Passwort</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <source>Forgot password?</source>
        <translation>Passwort vergessen?</translation>
    </message>
</context>
<context>
    <name>SystemTray</name>
    <message>
        <source>Quick capture…</source>
        <translation>Schnellerfassung…</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Aufgaben</translation>
    </message>
    <message>
        <source>Show Twiglore</source>
        <translation>Twiglore zeigen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
</context>
<context>
    <name>TaskBuckets</name>
    <message>
        <source>Overdue</source>
        <translation>Überfällig</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Future</source>
        <translation>Später</translation>
    </message>
</context>
<context>
    <name>TaskReminders</name>
    <message>
        <source>Open Tasks</source>
        <translation>Aufgaben öffnen</translation>
    </message>
    <message>
        <source>Due today: %1</source>
        <translation>Heute fällig: %1</translation>
    </message>
    <message numerus="yes">
        <source>%n overdue</source>
        <translation>
            <numerusform>%n überfällig</numerusform>
            <numerusform>%n überfällig</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TasksScreen</name>
    <message>
        <source>Tasks</source>
        <translation>Aufgaben</translation>
    </message>
    <message>
        <source>No open tasks.</source>
        <translation>Keine offenen Aufgaben.</translation>
    </message>
    <message>
        <source>(Root)</source>
        <translation>(Wurzel)</translation>
    </message>
    <message>
        <source>Completed %1</source>
        <translation>%1 erledigt</translation>
    </message>
</context>
<context>
    <name>TitlePromptDialog</name>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Set due date</source>
        <translation>Fälligkeit setzen</translation>
    </message>
    <message>
        <source>Due %1</source>
        <translation>Fällig %1</translation>
    </message>
    <message>
        <source>Clear due date</source>
        <translation>Fälligkeit entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
</context>
<context>
    <name>TransferFormat</name>
    <message>
        <source>Twiglore export (*.tree)</source>
        <translation>Twiglore-Export (*.tree)</translation>
    </message>
    <message>
        <source>OPML outline (*.opml)</source>
        <translation>OPML-Gliederung (*.opml)</translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>Markdown (*.md)</translation>
    </message>
</context>
<context>
    <name>Trash</name>
    <message>
        <source>this device</source>
        <translation>dieses Gerät</translation>
    </message>
    <message>
        <source>another device</source>
        <translation>anderes Gerät</translation>
    </message>
    <message>
        <source>Replace all</source>
        <translation>Alles ersetzen</translation>
    </message>
    <message>
        <source>top level</source>
        <translation>oberste Ebene</translation>
    </message>
    <message numerus="yes">
        <source>%1 · deleted %2 on this device · %n node(s)</source>
        <translation>
            <numerusform>%1 · gelöscht %2 auf diesem Gerät · %n Knoten</numerusform>
            <numerusform>%1 · gelöscht %2 auf diesem Gerät · %n Knoten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · deleted %2 on another device · %n node(s)</source>
        <translation>
            <numerusform>%1 · gelöscht %2 auf einem anderen Gerät · %n Knoten</numerusform>
            <numerusform>%1 · gelöscht %2 auf einem anderen Gerät · %n Knoten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 · removed %2 by Replace all · %n node(s)</source>
        <translation>
            <numerusform>%1 · entfernt %2 durch „Alles ersetzen“ · %n Knoten</numerusform>
            <numerusform>%1 · entfernt %2 durch „Alles ersetzen“ · %n Knoten</numerusform>
        </translation>
    </message>
    <message>
        <source>Restored %1</source>
        <translation>%1 wiederhergestellt</translation>
    </message>
    <message>
        <source>Can&apos;t restore: it is no longer in the trash.</source>
        <translation>Wiederherstellen nicht möglich: nicht mehr im Papierkorb.</translation>
    </message>
    <message>
        <source>Delete forever?</source>
        <translation>Endgültig löschen?</translation>
    </message>
    <message>
        <source>%1 and everything in it will be removed from this device for good.</source>
        <translation>%1 und alles darin wird endgültig von diesem Gerät entfernt.</translation>
    </message>
    <message>
        <source>Delete forever</source>
        <translation>Endgültig löschen</translation>
    </message>
    <message>
        <source>Removed %1 for good</source>
        <translation>%1 endgültig entfernt</translation>
    </message>
    <message>
        <source>Empty the trash?</source>
        <translation>Papierkorb leeren?</translation>
    </message>
    <message numerus="yes">
        <source>%n deleted node(s) will be removed from this device for good.</source>
        <translation>
            <numerusform>%n gelöschter Knoten wird endgültig von diesem Gerät entfernt.</numerusform>
            <numerusform>%n gelöschte Knoten werden endgültig von diesem Gerät entfernt.</numerusform>
        </translation>
    </message>
    <message>
        <source>Empty trash</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>Emptied the trash</source>
        <translation>Papierkorb geleert</translation>
    </message>
</context>
<context>
    <name>TrashScreen</name>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Empty trash</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>The trash is empty.</source>
        <translation>Der Papierkorb ist leer.</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Delete forever</source>
        <translation>Endgültig löschen</translation>
    </message>
</context>
<context>
    <name>TreeHistory</name>
    <message>
        <source>move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>sort</source>
        <translation>Sortieren</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>tick</source>
        <translation>Abhaken</translation>
    </message>
    <message>
        <source>creation</source>
        <translation>Anlegen</translation>
    </message>
    <message>
        <source>capture</source>
        <translation>Erfassen</translation>
    </message>
    <message>
        <source>paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>task switch</source>
        <translation>Aufgabenwechsel</translation>
    </message>
    <message>
        <source>code switch</source>
        <translation>Codewechsel</translation>
    </message>
    <message>
        <source>due date</source>
        <translation>Fälligkeit</translation>
    </message>
    <message>
        <source>%1 of &quot;%2&quot;</source>
        <translation>%1 von „%2“</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>Rückgängig: %1</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Wiederholen: %1</translation>
    </message>
    <message>
        <source>sort of the top level</source>
        <translation>Sortieren der obersten Ebene</translation>
    </message>
    <message>
        <source>The node no longer exists.</source>
        <translation>Der Knoten existiert nicht mehr.</translation>
    </message>
    <message>
        <source>Redo failed: </source>
        <translation>Wiederholen fehlgeschlagen: </translation>
    </message>
    <message>
        <source>Undo failed: </source>
        <translation>Rückgängig fehlgeschlagen: </translation>
    </message>
    <message>
        <source>restore</source>
        <translation>Wiederherstellung</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>TreeNodeTile</name>
    <message>
        <source>New row</source>
        <translation>Neue Zeile</translation>
    </message>
    <message>
        <source>Level %1</source>
        <translation>Ebene %1</translation>
    </message>
    <message>
        <source>expanded</source>
        <translation>aufgeklappt</translation>
    </message>
    <message>
        <source>collapsed</source>
        <translation>zugeklappt</translation>
    </message>
    <message>
        <source>task, done</source>
        <translation>Aufgabe, erledigt</translation>
    </message>
    <message>
        <source>task, not done</source>
        <translation>Aufgabe, offen</translation>
    </message>
    <message>
        <source>due %1</source>
        <translation>fällig %1</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>Zuklappen</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>Aufklappen</translation>
    </message>
    <message>
        <source>Mark incomplete</source>
        <translation>Als offen markieren</translation>
    </message>
    <message>
        <source>Mark complete</source>
        <translation>Als erledigt markieren</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Aktionen</translation>
    </message>
</context>
<context>
    <name>TreeProvider</name>
    <message>
        <source>Cannot move a node into its own descendant.</source>
        <translation>Ein Knoten kann nicht in seinen eigenen Nachfahren verschoben werden.</translation>
    </message>
    <message>
        <source>The destination node no longer exists.</source>
        <translation>Der Zielknoten existiert nicht mehr.</translation>
    </message>
    <message>
        <source>The node no longer exists.</source>
        <translation>Der Knoten existiert nicht mehr.</translation>
    </message>
    <message>
        <source>✓ Done %1</source>
        <extracomment>A line a repeating task&apos;s page gets when it is ticked off; %1 is the day (2027-03-03).</extracomment>
        <translation>✓ Erledigt %1</translation>
    </message>
</context>
<context>
    <name>Weekday</name>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thu</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
</context>
<context>
    <name>WelcomeDialog</name>
    <message>
        <source>Tap + Note or + Task at the bottom to add at the top level, in your Inbox, or under any existing node.</source>
        <translation>Tippen Sie unten auf + Notiz oder + Aufgabe, um auf oberster Ebene, in Ihrer Inbox oder unter einem vorhandenen Knoten etwas hinzuzufügen.</translation>
    </message>
    <message>
        <source>Long-press + Note for a fast jot into Inbox. Long-press + Task to bulk-create a checklist.</source>
        <translation>Lange auf + Notiz drücken für eine schnelle Notiz in die Inbox. Lange auf + Aufgabe drücken, um eine ganze Checkliste anzulegen.</translation>
    </message>
    <message>
        <source>Long-press any row and drag it. Drop over the middle to make it a child; over the top or bottom to reorder among siblings.</source>
        <translation>Eine Zeile lange drücken und ziehen. In der Mitte ablegen macht sie zum Kind, oben oder unten ordnet sie unter den Geschwistern neu ein.</translation>
    </message>
    <message>
        <source>The ⋮ on any row is the per-node menu: Add child, Add sibling, Rename, Move to…, Sort children, Delete.</source>
        <translation>Das ⋮ in jeder Zeile ist das Knotenmenü: Kind hinzufügen, Geschwister hinzufügen, Umbenennen, Verschieben nach…, Kinder sortieren, Löschen.</translation>
    </message>
    <message>
        <source>The checklist icon at the top opens Tasks — every open task across your tree, grouped by Overdue, Today, and Future.</source>
        <translation>Das Checklisten-Symbol oben öffnet die Aufgaben — jede offene Aufgabe Ihres Baums, gruppiert nach Überfällig, Heute und Später.</translation>
    </message>
    <message>
        <source>The magnifier at the top searches every title and note body.</source>
        <translation>Die Lupe oben durchsucht alle Titel und Notiztexte.</translation>
    </message>
    <message>
        <source>Welcome to Twiglore</source>
        <translation>Willkommen bei Twiglore</translation>
    </message>
    <message>
        <source>Every note in Twiglore can hold a page of content — and branch into nested children, as deep as you need. Think of it like folders that are also pages.</source>
        <translation>Jede Notiz in Twiglore kann eine Seite Inhalt tragen — und sich in verschachtelte Kinder verzweigen, so tief Sie wollen. Wie Ordner, die zugleich Seiten sind.</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Ctrl+/</source>
        <translation>Strg+/</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>Los geht’s</translation>
    </message>
    <message>
        <source>Click a row to open the editor. Use &lt;/⁠&gt; for monospace/code. Ctrl+click an underlined address (or use the link button) to open it; Twiglore always asks first.</source>
        <translation>Klicken Sie auf eine Zeile, um den Editor zu öffnen. &lt;/⁠&gt; schaltet auf Festbreitenschrift/Code. Strg+Klick auf eine unterstrichene Adresse (oder der Link-Knopf) öffnet sie – Twiglore fragt vorher immer nach.</translation>
    </message>
</context>
</TS>
